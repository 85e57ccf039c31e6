#pragma once
// The client's own record of sync errors per account, in "sync_error.db" of
// the data directory: the newest file sync error already seen, the last
// error of each library (which marks it in the library list) and the errors
// the user chose to ignore per library. Rows are keyed by the current
// account's signature, taken afresh at every call. GUI thread only.
#include <QString>
#include <functional>

#include "client/services/service-hooks.h"

struct sqlite3;
class UserPrompts;

class SyncErrorStore : public SyncErrorRecorder
{
public:
    static SyncErrorStore *instance();

    // Opens "sync_error.db" in the data directory; a failure ends the
    // client (the store would silently lose every mark).
    void open();
    // Opens the file at path; false (logged) when it cannot be opened.
    bool openAt(const QString &path);
    void close();
    bool isOpen() const { return mDb != nullptr; }

    // The current account's signature (empty without one); the applet sets
    // it, tests replace it.
    void setSignatureSource(std::function<QString()> source) { mSignature = std::move(source); }
    // The folder of "sync_error.db", empty while not settled.
    void setFolderSource(std::function<QString()> source) { mFolder = std::move(source); }
    // Told when the file cannot be opened; null: only the log.
    void setPrompts(UserPrompts *prompts) { mPrompts = prompts; }

    void setLastErrorId(int id);
    int getLastErrorId();
    // -1 when the library has no recorded error or it is ignored.
    int getRepoSyncError(const QString &repoId);
    void setRepoSyncError(const QString &repoId, int errorId) override;
    bool isRepoSyncErrorIgnored(const QString &repoId, int errorId) override;
    void ignoreRepoSyncError(const QString &repoId, int errorId);
    void unignoreRepoSyncError(const QString &repoId, int errorId);
    void removeRepoSyncError(const QString &repoId);
    // Forgets the account's per-library and ignored errors; the newest seen
    // id stays.
    void clearAccountSyncErrors();
    // Forgets the account's per-library errors only: what the user chose
    // to ignore stays ignored (the errors dialog calls this when shown).
    void clearAccountRepoErrors();

private:
    SyncErrorStore() = default;
    ~SyncErrorStore() override;
    QString signature() const;
    int firstInt(const char *sql, const QVariantList &params);

    sqlite3 *mDb = nullptr;
    std::function<QString()> mSignature;
    std::function<QString()> mFolder;
    UserPrompts *mPrompts = nullptr;
};
