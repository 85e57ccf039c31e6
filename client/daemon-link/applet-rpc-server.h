#pragma once
// The running applet's own RPC service (applet-rpc-contract.h). A second
// start of the client, its command-line modes and the shell extension call
// it to activate the client, make it quit, hand it a drovik:// link, sync a
// library, lock or unlock a file, open the share dialog, and ask for a
// path's overlay icon.
//
// The functions run on the RPC library's connection threads. All but
// "ping" and "get_path_overlay" only check their argument and emit a signal
// of RpcServerProxy, which lives on the GUI thread, so the work happens
// there later and the caller learns only that its request was accepted.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

struct DrovrpcNamedPipeServer;

// The argument of "lock_file", "unlock_file" and "open_share_dialog": a JSON
// object {"repo_id": <library id>, "path_in_repo": <path>, "is_dir": <bool>}.
struct ShellPayload {
    QString repoId;
    QString pathInRepo; // normalised: "/" first, no doubled or trailing "/"
    bool isDir = false;
};

// Relays the service's requests from the connection threads to the GUI thread.
class RpcServerProxy : public QObject
{
    Q_OBJECT
public:
    static RpcServerProxy *instance();

signals:
    void exitCommand();
    void activateCommand();
    void openDrovikUrlCommand(const QUrl &url);
    void syncNowCommand(const QString &repo_id);
    void lockFileCommand(const QString &payload, bool lock);
    void openShareDialogCommand(const QString &payload);
};

class DrovikAppletRpcServer : public QObject
{
    Q_OBJECT
public:
    // The calling side, for another process of the client (applet-rpc-client.cpp).
    class Client
    {
    public:
        virtual ~Client() = default;
        // One attempt with a short time-out; call nothing else when false.
        virtual bool connect() = 0;
        virtual bool ping(QString *reply) = 0;
        virtual bool activate() = 0;
        virtual bool exit() = 0;
        virtual bool openDrovikUrl(const QUrl &url) = 0;
        virtual bool syncNow(const QString &repoId) = 0;
        virtual bool lockFile(const QString &payload) = 0;
        virtual bool unlockFile(const QString &payload) = 0;
    };
    // A new client of the running applet's service, not yet connected.
    static std::unique_ptr<Client> getClient();

    // Created by the GUI thread on first use.
    static DrovikAppletRpcServer *instance();

    // Registers the functions, starts the library-list cache and listens.
    // False when the service cannot listen (logged).
    bool start();
    // Stops listening and waits for calls in progress.
    void stop();

    // Trace lines go to the shell-extension trace file.
    static bool parseShellPayload(const QByteArray &payload, ShellPayload *out);
    // The overlay icon name of a daemon path status word; "" for none.
    static QString pathOverlayName(const QString &status);
    // The overlay icon name of a local path, computed on the calling thread.
    static QString pathOverlay(const QString &localPath);

    // What the exit command does on the GUI thread; leaving the event loop
    // with status 0 unless replaced (tests).
    void setExitHandler(std::function<void()> handler) { mExitHandler = std::move(handler); }

private slots:
    void handleActivateCommand();
    void handleExitCommand();
    void handleOpenDrovikUrlCommand(const QUrl &url);
    void handleSyncNowCommand(const QString &repo_id);
    void handleLockFileCommand(const QString &payload, bool lock);
    void handleOpenShareDialogCommand(const QString &payload);

signals:
    // A drovik:// link arrived; the applet opens it.
    void openDrovikUrlRequested(const QUrl &url);

private:
    DrovikAppletRpcServer();

    DrovrpcNamedPipeServer *mServer = nullptr;
    std::function<void()> mExitHandler;
};
