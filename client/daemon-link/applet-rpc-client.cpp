// The calling side of the running applet's RPC service, used by a second
// process of the client (command-line modes, link hand-over, activation).
#include <QByteArray>

#include "client/daemon-link/applet-rpc-contract.h"
#include "client/daemon-link/applet-rpc-server.h"
#include "client/daemon-link/pipe-rpc-client.h"
#include "drovrpc/client.h"
#include "platform/rpc-path.h"

namespace {

// The running client answers at once (its work happens later), so a
// client that does not answer quickly is not one to wait for.
constexpr int kConnectTimeoutMsec = 1000;
constexpr int kReplyTimeoutMsec = 5000;

DrovrpcClient *createAppletPipeRpcClient(const char *service)
{
    return connectPipeRpcClient(ZELVORA_PIPE_APPLET, service, kConnectTimeoutMsec, kReplyTimeoutMsec);
}

class AppletRpcClient : public DrovikAppletRpcServer::Client
{
public:
    ~AppletRpcClient() override
    {
        if (mClient)
            drovrpc_free_client_with_pipe_transport(mClient);
    }

    bool connect() override
    {
        if (!mClient)
            mClient = createAppletPipeRpcClient(DROVIK_APPLET_RPC_SERVICE);
        return mClient != nullptr;
    }

    bool ping(QString *reply) override
    {
        if (!mClient)
            return false;
        GError *error = nullptr;
        char *text = applet_rpc::ping.call(mClient, &error);
        const bool ok = !error && text;
        if (ok)
            *reply = QString::fromUtf8(text);
        g_free(text);
        g_clear_error(&error);
        return ok;
    }

    bool activate() override { return accepted(applet_rpc::activate); }
    bool exit() override { return accepted(applet_rpc::exit); }
    bool openDrovikUrl(const QUrl &url) override
    {
        return accepted(applet_rpc::open_drovik_url, url.toEncoded(QUrl::FullyEncoded));
    }
    bool syncNow(const QString &repoId) override { return accepted(applet_rpc::sync_now, utf8OrNull(repoId)); }
    bool lockFile(const QString &payload) override { return accepted(applet_rpc::lock_file, payload.toUtf8()); }
    bool unlockFile(const QString &payload) override
    {
        return accepted(applet_rpc::unlock_file, payload.toUtf8());
    }

private:
    // A null text goes out as null.
    static QByteArray utf8OrNull(const QString &text) { return text.isNull() ? QByteArray() : text.toUtf8(); }

    static const char *textArg(const QByteArray &text) { return text.isNull() ? nullptr : text.constData(); }

    // True when the running client answered 0.
    template <typename Function, typename... Texts> bool accepted(const Function &function, const Texts &...texts)
    {
        if (!mClient)
            return false;
        GError *error = nullptr;
        const int ret = function.call(mClient, &error, textArg(texts)...);
        const bool ok = !error && ret == 0;
        g_clear_error(&error);
        return ok;
    }

    DrovrpcClient *mClient = nullptr;
};

} // namespace

std::unique_ptr<DrovikAppletRpcServer::Client> DrovikAppletRpcServer::getClient()
{
    return std::make_unique<AppletRpcClient>();
}
