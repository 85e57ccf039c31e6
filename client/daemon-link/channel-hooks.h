#pragma once
// What the local command channels (the applet's own RPC service, the
// shell-extension socket and drovik:// links) use of parts of the client
// that live elsewhere: accounts and the server's library list, the main
// window, the user prompts, and the dialogs and server requests of sharing,
// locking and the cloud file browser.
//
// Each part is one small interface. The applet sets an implementation when
// the part exists; until then a default stands in that logs that the part is
// not available and ends the command as it ends when that part fails (a
// failure box or a log line, as the command does on failure).
#include <QString>
#include <QUrl>
#include <functional>

#include "client/utils/account.h"
#include "client/utils/server-repo.h"

class DrovikRpcClient;
class LocalRepo;
class UserPrompts;

// One item of a synced library that a shell command names.
struct ShellItem {
    QString repoId;
    QString pathInRepo; // starts with "/"
    bool isDir = false;
};

// Accounts and the server's library list.
class ChannelAccounts
{
public:
    virtual ~ChannelAccounts() = default;
    // GUI thread: the account the library was synced with; an invalid one
    // when none.
    virtual Account accountForRepo(const QString &repoId) const = 0;
    // Any thread: the same, the library's properties read through rpc, a
    // client that thread may use (the daemon clients fill their lists so).
    virtual Account accountThrough(const QString &repoId, DrovikRpcClient &rpc) const = 0;
    // Any thread: the account of a library of the daemon's list, as the
    // list carries it.
    virtual Account accountOf(const LocalRepo &repo) const = 0;
    // Any thread: the library in the current account's server list; an
    // invalid one when the list lacks it.
    virtual ServerRepo serverRepo(const QString &repoId) const = 0;
};

// The applet's main window (GUI thread).
class ChannelUi
{
public:
    virtual ~ChannelUi() = default;
    virtual void showMainWindow() = 0;
};

// The share dialog and the link dialogs (GUI thread). Implementations send
// the server request, show the dialog, and show the failure box with
// linkErrorText when the request fails.
class ShareDialogs
{
public:
    virtual ~ShareDialogs() = default;
    // The share dialog on its share-link page.
    virtual void openShareDialog(const Account &account, const ShellItem &item) = 0;
    // The item's existing share link, else the share dialog; with
    // `internal`, the library-internal (smart) link. The item's path is the
    // library path as the shell named it, not encoded.
    virtual void showShareLink(const Account &account, const ShellItem &item, bool internal) = 0;
    virtual void showUploadLink(const Account &account, const ShellItem &item) = 0;
};

// The private share dialog of a folder (GUI thread).
class PrivateShareDialogs
{
public:
    virtual ~PrivateShareDialogs() = default;
    virtual void openPrivateShare(const Account &account, const ShellItem &item,
                                  const QString &repoName, bool toGroup) = 0;
};

// File locks on the server (GUI thread).
class LockDialogs
{
public:
    virtual ~LockDialogs() = default;
    // Sends the lock or unlock request; `done` runs later on the GUI thread
    // with an empty text on success, else the error's text.
    using Done = std::function<void(const QString &error)>;
    virtual void requestLock(const Account &account, const ShellItem &item, bool lock,
                             Done done) = 0;
    // Asks the server who holds the file's lock and tells the user.
    virtual void showLockOwner(const Account &account, const ShellItem &item) = 0;
};

// The cloud file browser, for items of libraries that are not synced here
// (GUI thread).
class FileBrowser
{
public:
    virtual ~FileBrowser() = default;
    virtual void openCloudItem(const QString &repoId, const QString &path) = 0;
};

// Pages of the server's web interface, opened with an automatic login
// (GUI thread). `url` is a path on the current account's server.
class AutoLoginPages
{
public:
    virtual ~AutoLoginPages() = default;
    virtual void openWithAutoLogin(const QUrl &url) = 0;
};

struct ChannelHooks {
    // The applet's daemon client, fetched anew on each use (it is replaced
    // when the daemon restarts); GUI thread only. Null when there is none.
    std::function<DrovikRpcClient *()> daemonClient;
    ChannelAccounts *accounts;
    ChannelUi *ui;
    // The channels' boxes (GUI thread). A request from outside must never
    // leave a box no one can close: the applet's show only on a screen.
    UserPrompts *prompts;
    ShareDialogs *shareDialogs;
    PrivateShareDialogs *privateShareDialogs;
    LockDialogs *lockDialogs;
    FileBrowser *fileBrowser;
    AutoLoginPages *autoLoginPages;
};

// The process's hooks. Set them before the channels start; they are read
// from several threads afterwards.
ChannelHooks &channelHooks();
// Puts every hook back to its stand-in.
void resetChannelHooks();

// The failure text of a link request by the server's HTTP status.
enum class LinkKind { SharedLink, UploadLink, InternalLink };
QString linkErrorText(int httpStatus, LinkKind kind);
