#pragma once
// Checks the password of an encrypted library against the key material of
// its download information, on this computer (the password never goes to
// the server), the way the daemon will before it clones. The check may cost
// a second or more, so it runs off the GUI thread.
#include <QObject>
#include <functional>

class RepoDownloadInfo;

enum class PasswordVerdict {
    Right,
    Wrong,
    // The key material is missing or asks for more than this computer
    // affords: the daemon decides when the download starts.
    Unknown,
};

PasswordVerdict checkLibraryPassword(const RepoDownloadInfo &info, const QString &password);

// Runs the check on a thread of its own; `done` gets the verdict on the
// thread of `context`, unless `context` is gone by then.
void checkLibraryPasswordLater(const RepoDownloadInfo &info, const QString &password, QObject *context,
                               std::function<void(PasswordVerdict)> done);
