#include "client/daemon-link/channel-hooks.h"

#include <QCoreApplication>

#include "client/daemon-link/local-repo.h"
#include "client/utils/user-prompts.h"

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("ChannelHooks", text);
}

void notAvailable(const char *what)
{
    qWarning("[command channels] %s is not available in this build", what);
}

class NoAccounts : public ChannelAccounts
{
public:
    // The default-constructed value stands for "none", so callers have to check validity before
    // using an account or library.
    Account accountForRepo(const QString &) const override { return {}; }
    Account accountThrough(const QString &, DrovikRpcClient &) const override { return {}; }
    Account accountOf(const LocalRepo &) const override { return {}; }
    ServerRepo serverRepo(const QString &) const override { return {}; }
};

class NoMainWindow : public ChannelUi
{
public:
    void showMainWindow() override { notAvailable("the main window"); }
};

class NoShareDialogs : public ShareDialogs
{
public:
    void openShareDialog(const Account &, const ShellItem &) override
    {
        notAvailable("the share dialog");
    }
    void showShareLink(const Account &, const ShellItem &, bool internal) override
    {
        notAvailable(internal ? "the internal link dialog" : "the share link dialog");
        // Status 0 matches no case in linkErrorText, so the reason is "unknown error" for either
        // kind of link.
        const QString reason = linkErrorText(0, internal ? LinkKind::InternalLink : LinkKind::SharedLink);
        channelHooks().prompts->warning(internal ? tr("Failed to get internal link: %1").arg(reason)
                                                 : tr("failed to get share link: %1").arg(reason));
    }
    void showUploadLink(const Account &, const ShellItem &) override
    {
        notAvailable("the upload link dialog");
        channelHooks().prompts->message(
            tr("Failed to get upload link: %1").arg(linkErrorText(0, LinkKind::UploadLink)));
    }
};

class NoPrivateShareDialogs : public PrivateShareDialogs
{
public:
    void openPrivateShare(const Account &, const ShellItem &, const QString &, bool) override
    {
        notAvailable("the private share dialog");
    }
};

class NoLockDialogs : public LockDialogs
{
public:
    void requestLock(const Account &, const ShellItem &, bool, Done done) override
    {
        notAvailable("file locking");
        // The non-empty text is what marks the request as failed; an empty one would report
        // success.
        done(tr("file locking is not available"));
    }
    void showLockOwner(const Account &, const ShellItem &item) override
    {
        notAvailable("the lock information");
        // Section -1 is the part after the last slash: "/docs/a.txt" gives "a.txt".
        const QString name = item.pathInRepo.section(QLatin1Char('/'), -1);
        channelHooks().prompts->message(tr("Failed to get lock information for file \"%1\"").arg(name));
    }
};

class NoFileBrowser : public FileBrowser
{
public:
    void openCloudItem(const QString &repoId, const QString &path) override
    {
        notAvailable("the cloud file browser");
        // Passing both values to one arg() call fills them in a single pass, so a "%2" inside the
        // path stays as it is.
        channelHooks().prompts->warning(
            tr("Unable to open file \"%1\" from nonexistent library \"%2\"").arg(path, repoId));
    }
};

class NoAutoLoginPages : public AutoLoginPages
{
public:
    void openWithAutoLogin(const QUrl &url) override
    {
        qWarning("[command channels] cannot open %s: automatic login is not available in this build",
                 qUtf8Printable(url.toString()));
    }
};

ChannelHooks standIns()
{
    // Static, because the table holds plain pointers and does not own what they point to.
    static NoAccounts accounts;
    static NoMainWindow ui;
    // Without the applet there is no one to show a box to: the log only.
    static LogOnlyPrompts prompts;
    static NoShareDialogs share;
    static NoPrivateShareDialogs privateShare;
    static NoLockDialogs locks;
    static NoFileBrowser fileBrowser;
    static NoAutoLoginPages pages;
    // Filled by position: the order must follow the fields of ChannelHooks.
    return {[]() -> DrovikRpcClient * { return nullptr; }, &accounts, &ui, &prompts, &share, &privateShare, &locks,
            &fileBrowser, &pages};
}

} // namespace

ChannelHooks &channelHooks()
{
    static ChannelHooks hooks = standIns();
    return hooks;
}

void resetChannelHooks()
{
    channelHooks() = standIns();
}

QString linkErrorText(int httpStatus, LinkKind kind)
{
    switch (httpStatus) {
    case 400: return tr("path or repo_id invalid.");
    case 403:
        switch (kind) {
        case LinkKind::SharedLink: return tr("no permissions to create a shared link");
        case LinkKind::UploadLink: return tr("no permissions to create a upload link");
        case LinkKind::InternalLink: return tr("no permissions to create an internal link");
        }
        // Keeps a 403 with an unlisted kind from running into the 404 text; it ends at "unknown
        // error".
        break;
    case 404: return tr("the file or folder or library could not be found.");
    case 500: return tr("internal Server Error");
    }
    return tr("unknown error");
}
