#pragma once
// The shell-extension socket: the socket named with the prefix
// ZELVORA_PIPE_SHELL_EXT in the private runtime directory, served one
// thread per connected extension (peers of our own uid only, at most
// kMaxConnections at once), with the frames of ext-frame.h and the commands
// of ext-commands.h. Questions are answered on the connection's thread;
// actions come to the slots below on the GUI thread.
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

#include "client/daemon-link/ext-commands.h"

struct DrovrpcStreamServer;

class DrovikExtensionHandler : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 32;

    // Created by the GUI thread on first use.
    static DrovikExtensionHandler *instance();
    ~DrovikExtensionHandler() override;

    // Starts the library-list cache and listens; false when the socket
    // cannot be served (logged).
    bool start();
    // Stops listening and ends every connection.
    void stop();
    bool started() const { return mServer != nullptr; }

public slots:
    void generateShareLink(const QString &repo_id, const QString &path_in_repo, bool is_file, bool internal);
    void lockFile(const QString &repo_id, const QString &path_in_repo, bool lock);
    void privateShare(const QString &repo_id, const QString &path_in_repo, bool to_group);
    void openUrlWithAutoLogin(const QUrl &url);
    void showLockedBy(const QString &repo_id, const QString &path_in_repo);
    void getUploadLink(const QString &repo_id, const QString &path_in_repo);

private:
    class Relay;

    DrovikExtensionHandler();
    static void serveConnection(int fd, void *handler);

    std::unique_ptr<Relay> mRelay;
    DrovrpcStreamServer *mServer = nullptr;
};
