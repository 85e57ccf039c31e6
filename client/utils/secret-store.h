#pragma once
// Where the applet keeps its secrets: the desktop's keyring through a
// backend (keychain-backend.h; tests hand in fakes), or, when no keyring
// answers, the applet's own 0600 files as before. A file keeps a reference
// ("keyring:<key>") where the keyring holds the secret.
//
// Backends answer later (the keyring is a D-Bus service). The store adds
// what its users need on top: a bounded wait for the start-up reads, a
// write that is read back before anyone relies on it, and the one notice
// that secrets are kept unencrypted.
#include <QObject>
#include <QString>

class QEventLoop;
#include <functional>
#include <memory>

// One secret per key. Each call answers once, on the caller's thread,
// either at once or from the event loop.
class SecretBackend
{
public:
    enum class Status { Ok, NotFound, NoKeyring, Failed };
    using Done = std::function<void(Status status, const QString &value)>;

    virtual ~SecretBackend() = default;
    virtual void read(const QString &key, Done done) = 0;
    virtual void write(const QString &key, const QString &value, Done done) = 0;
    virtual void remove(const QString &key, Done done) = 0;
};

class SecretStore : public QObject
{
    Q_OBJECT
public:
    using Status = SecretBackend::Status;
    // How long a start-up read may hold the GUI thread (with its event loop
    // running): a keyring that takes longer counts as absent for this run.
    static constexpr int kStartupWaitMsec = 5000;

    explicit SecretStore(std::unique_ptr<SecretBackend> backend, QObject *parent = nullptr);
    ~SecretStore() override;

    // Asks the backend once whether a keyring answers (bounded wait); later
    // calls return that answer. Without one, logs it once and emits
    // unencryptedStorage().
    bool hasKeyring();
    // True once hasKeyring() found none.
    bool unencrypted() const { return mChecked && !mKeyring; }

    // The secret under key, waiting at most kStartupWaitMsec. After one wait
    // timed out, later ones fail at once (Failed), so a hung keyring costs
    // the start-up one wait, not one per secret.
    Status readNow(const QString &key, QString *value);
    // Writes value and reads it back: done(true) only when the keyring
    // answered with exactly value. Not called when context is gone.
    void writeVerified(const QString &key, const QString &value, QObject *context, std::function<void(bool)> done);
    // Best effort: a failure is logged.
    void remove(const QString &key);
    // At quit: waits (event loop running, at most kStartupWaitMsec) for the
    // answers still due, so a token removed on the way out is gone.
    void settle();

    static QString referenceTo(const QString &key);
    static bool isReference(const QString &stored);
    // The key a reference names; empty for anything else.
    static QString keyOf(const QString &stored);

signals:
    // Once, when no keyring was found: secrets stay in the 0600 files.
    void unencryptedStorage();

private:
    Status wait(const std::function<void(SecretBackend::Done)> &start, QString *value);
    // done, counted among the answers settle() waits for.
    SecretBackend::Done pending(SecretBackend::Done done);

    std::unique_ptr<SecretBackend> mBackend;
    bool mChecked = false;
    bool mKeyring = false;
    bool mTimedOut = false;
    int mPending = 0;
    QEventLoop *mSettling = nullptr;
};
