/*
 * Keeps a reachability record for each server host the accounts name. refresh() walks the account
 * list and sends pings whose outcomes arrive in onPingDone(), while update() takes outcomes of
 * requests made elsewhere. Both write the same table, keyed by host, and a second table of pings
 * under way stops refresh() from pinging a host that has yet to answer.
 */
#include "client/services/server-status-service.h"

#include "client/api/account-manager.h"
#include "client/api/requests-server.h"

namespace {

// The key of both tables. Accounts whose URLs differ only in scheme, port or path share one record
// and one ping.
QString hostOf(const QUrl &url)
{
    return url.host(QUrl::FullyDecoded);
}

} // namespace

ServerStatusService *ServerStatusService::instance()
{
    static ServerStatusService service;
    return &service;
}

QList<Account> ServerStatusService::currentAccounts() const
{
    return mAccounts ? mAccounts->accounts() : QList<Account>();
}

void ServerStatusService::refresh(bool onlyRefreshUnconnected)
{
    for (const Account &account : currentAccounts()) {
        const QString host = hostOf(account.serverUrl);
        if (!account.isValid()) {
            mStatuses.remove(host);
            emit serverStatusChanged();
            continue;
        }
        if (mPings.contains(host))
            continue;
        // A new host starts as connected but unchecked, so refresh(true) does not ping it, while
        // refresh(false) does.
        if (!mStatuses.contains(host))
            mStatuses.insert(host, {account.serverUrl, true, false});
        if (!onlyRefreshUnconnected || !mStatuses.value(host).connected)
            ping(account.serverUrl);
    }
}

void ServerStatusService::ping(const QUrl &serverUrl)
{
    auto *request = new PingServerRequest(serverUrl);
    connect(request, &PingServerRequest::success, this, &ServerStatusService::onPingServerSuccess);
    connect(request, &PingServerRequest::failed, this, &ServerStatusService::onPingServerFailed);
    // Entered before send(), so the entry is in place when the reply is handled.
    mPings.insert(hostOf(serverUrl), request);
    request->send();
}

void ServerStatusService::onPingServerSuccess()
{
    onPingDone(true);
}

void ServerStatusService::onPingServerFailed()
{
    onPingDone(false);
}

void ServerStatusService::onPingDone(bool connected)
{
    // sender() still names the request here because the slots call this method directly. Outside a
    // signal it is null and nothing happens.
    auto *request = qobject_cast<PingServerRequest *>(sender());
    if (!request)
        return;
    const QString host = hostOf(request->url());
    // The API client has reported this reply already; one change, one signal.
    const auto it = mStatuses.constFind(host);
    // Worked out before the insert below, which overwrites the old record.
    const bool changed = it == mStatuses.constEnd() || it->connected != connected || !it->checked;
    mStatuses.insert(host, {request->url(), connected, true});
    if (changed)
        emit serverStatusChanged();
    if (mPings.value(host) == request)
        mPings.remove(host);
    // The request is still emitting its signal, so it must outlive this call.
    request->deleteLater();
}

void ServerStatusService::update(const QUrl &url, bool connected)
{
    if (mClosing && mClosing())
        return;
    const QString host = hostOf(url);
    bool found = false;
    for (const Account &account : currentAccounts()) {
        if (hostOf(account.serverUrl) != host)
            continue;
        if (account.isValid()) {
            found = true;
            break;
        }
        mStatuses.remove(host);
        emit serverStatusChanged();
    }
    if (!found) {
        qWarning("ServerStatusService: ignore request for host \"%s\"", qUtf8Printable(host));
        return;
    }
    const auto it = mStatuses.constFind(host);
    // A host without a record is stored without a signal here, unlike in onPingDone().
    const bool changed = it != mStatuses.constEnd() && (it->connected != connected || !it->checked);
    mStatuses.insert(host, {url, connected, true});
    if (changed)
        emit serverStatusChanged();
}

bool ServerStatusService::allServersConnected() const
{
    // Unchecked servers count as connected, and an empty table gives true.
    for (const ServerStatus &status : mStatuses)
        if (!status.connected)
            return false;
    return true;
}

bool ServerStatusService::allServersDisconnected() const
{
    if (mStatuses.isEmpty())
        return false;
    for (const ServerStatus &status : mStatuses)
        if (status.connected)
            return false;
    return true;
}

bool ServerStatusService::isServerConnected(const QUrl &url) const
{
    // An unknown host yields a default record, hence false.
    return mStatuses.value(hostOf(url)).connected;
}
