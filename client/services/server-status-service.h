#pragma once
// Whether each server the user has an account on can be reached, fed by
// every API reply, by its own pings and by the account list.
#include <QHash>
#include <QList>
#include <QObject>
#include <QUrl>
#include <functional>

class Account;
class AccountManager;
class PingServerRequest;

struct ServerStatus {
    QUrl url;
    bool connected = false;
    // False until the server has answered (or failed to answer) once; a new
    // server counts as connected until then.
    bool checked = false;
};

class ServerStatusService : public QObject
{
    Q_OBJECT
public:
    static ServerStatusService *instance();

    // The servers are those of this store's accounts (none: no server).
    void setAccounts(AccountManager *accounts) { mAccounts = accounts; }
    // While it holds, replies are no longer counted (the program is ending).
    void setClosingCheck(std::function<bool()> closing) { mClosing = std::move(closing); }
    // Pings every account's server.
    void start() { refresh(false); }
    bool allServersConnected() const;
    bool allServersDisconnected() const;
    bool isServerConnected(const QUrl &url) const;
    QList<ServerStatus> statuses() const { return mStatuses.values(); }
    bool isPinging(const QUrl &url) const { return mPings.contains(url.host(QUrl::FullyDecoded)); }

public slots:
    void refresh(bool onlyRefreshUnconnected = false);
    void refreshUnconnected() { refresh(true); }
    void updateOnSuccessfullRequest(const QUrl &url) { update(url, true); }
    void updateOnFailedRequest(const QUrl &url) { update(url, false); }

signals:
    void serverStatusChanged();

private slots:
    void onPingServerSuccess();
    void onPingServerFailed();

private:
    ServerStatusService() = default;
    QList<Account> currentAccounts() const;
    void ping(const QUrl &serverUrl);
    void onPingDone(bool connected);
    void update(const QUrl &url, bool connected);

    QHash<QString, ServerStatus> mStatuses;
    QHash<QString, PingServerRequest *> mPings;
    AccountManager *mAccounts = nullptr;
    std::function<bool()> mClosing;
};
