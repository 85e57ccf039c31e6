/*
 * Puts bounded waits, verified writes and a quit-time drain on top of a backend that answers
 * through callbacks. Start-up reads go through wait(), which runs a local event loop until the
 * answer or the time limit; one timeout makes later waits fail at once and settle() return at
 * once. Writes and removals go through pending(), whose count tells settle() when the last answer
 * is in. Callbacks can outlive the store or the caller's context, so they hold guarded pointers.
 */
#include "client/utils/secret-store.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {

const QLatin1String kReferencePrefix("keyring:");
// Never written: a read of it tells a keyring (found or not found) from none.
const QLatin1String kProbeKey("keyring check");

const char *statusName(SecretStore::Status status)
{
    switch (status) {
    case SecretStore::Status::Ok: return "ok";
    case SecretStore::Status::NotFound: return "not found";
    case SecretStore::Status::NoKeyring: return "no keyring";
    default: return "failed";
    }
}

} // namespace

SecretStore::SecretStore(std::unique_ptr<SecretBackend> backend, QObject *parent)
    : QObject(parent), mBackend(std::move(backend))
{
}

SecretStore::~SecretStore() = default;

QString SecretStore::referenceTo(const QString &key)
{
    return kReferencePrefix + key;
}

bool SecretStore::isReference(const QString &stored)
{
    // The bare prefix names no key and is not a reference: "keyring:" has 8 characters, so at
    // least 9 are needed.
    return stored.startsWith(kReferencePrefix) && stored.size() > kReferencePrefix.size();
}

QString SecretStore::keyOf(const QString &stored)
{
    return isReference(stored) ? stored.mid(kReferencePrefix.size()) : QString();
}

SecretStore::Status SecretStore::wait(const std::function<void(SecretBackend::Done)> &start, QString *value)
{
    if (mTimedOut)
        return Status::Failed;
    // Shared with the answer, which may come after the wait gave up.
    struct Answer {
        bool done = false;
        Status status = Status::Failed;
        QString value;
        QEventLoop loop;
    };
    // The callback holds a share of this, so an answer arriving after the timeout still writes to
    // live memory.
    auto answer = std::make_shared<Answer>();
    start([answer](Status status, const QString &text) {
        answer->done = true;
        answer->status = status;
        answer->value = text;
        answer->loop.quit();
    });
    // A backend may answer inside start(). The quit() has then already passed without effect, and
    // running the loop would sit out the whole time limit.
    if (!answer->done) {
        // The loop is the timer's context, so the timer is dropped if the loop is destroyed first.
        QTimer::singleShot(kStartupWaitMsec, &answer->loop, &QEventLoop::quit);
        answer->loop.exec();
    }
    if (!answer->done) {
        mTimedOut = true;
        qWarning("the keyring did not answer within %d ms", kStartupWaitMsec);
        return Status::Failed;
    }
    if (value)
        *value = answer->value;
    return answer->status;
}

bool SecretStore::hasKeyring()
{
    if (mChecked)
        return mKeyring;
    const Status status = wait([this](SecretBackend::Done done) { mBackend->read(kProbeKey, done); }, nullptr);
    mChecked = true;
    // NotFound is the usual good answer, since it shows that a keyring looked for the key.
    mKeyring = status == Status::Ok || status == Status::NotFound;
    if (!mKeyring) {
        qWarning("no keyring (Secret Service) answered (%s): account tokens are stored unencrypted in the "
                 "applet's own files (mode 0600)", statusName(status));
        emit unencryptedStorage();
    }
    return mKeyring;
}

SecretStore::Status SecretStore::readNow(const QString &key, QString *value)
{
    return wait([this, key](SecretBackend::Done done) { mBackend->read(key, done); }, value);
}

void SecretStore::writeVerified(const QString &key, const QString &value, QObject *context,
                                std::function<void(bool)> done)
{
    // The guard turns null when context is destroyed. A null context therefore means done is not
    // called at all.
    QPointer<QObject> guard(context);
    auto finish = [guard, done](bool ok) {
        if (guard)
            done(ok);
    };
    // The answers may come after the store is gone (the applet quitting).
    QPointer<SecretStore> self(this);
    mBackend->write(key, value, pending([self, key, value, finish](Status written, const QString &) {
        if (!self)
            return;
        if (written != Status::Ok) {
            qWarning("the keyring refused to store %s (%s)", qUtf8Printable(key), statusName(written));
            finish(false);
            return;
        }
        // This read is counted while the write's answer is still being handled. The count goes 1,
        // 2, 1 and then 0 after the read, so settle() cannot quit between the two steps.
        self->mBackend->read(key, self->pending([key, value, finish](Status status, const QString &stored) {
            const bool same = status == Status::Ok && stored == value;
            if (!same)
                qWarning("the keyring did not keep %s (%s)", qUtf8Printable(key), statusName(status));
            finish(same);
        }));
    }));
}

void SecretStore::remove(const QString &key)
{
    mBackend->remove(key, pending([key](Status status, const QString &) {
        // A key that was not there is as good as removed.
        if (status != Status::Ok && status != Status::NotFound)
            qWarning("could not remove %s from the keyring (%s)", qUtf8Printable(key), statusName(status));
    }));
}

SecretBackend::Done SecretStore::pending(SecretBackend::Done done)
{
    ++mPending;
    QPointer<SecretStore> self(this);
    return [self, done](Status status, const QString &value) {
        // The callback runs before the count drops, so requests it starts are included. It may
        // also destroy the store, hence the test of self afterwards.
        done(status, value);
        if (self && --self->mPending == 0 && self->mSettling)
            self->mSettling->quit();
    };
}

void SecretStore::settle()
{
    // With nothing due, no answer would come to end the loop early. After a timeout the keyring is
    // taken as hung and quitting does not wait for it again.
    if (mPending == 0 || mTimedOut)
        return;
    QEventLoop loop;
    mSettling = &loop;
    QTimer::singleShot(kStartupWaitMsec, &loop, &QEventLoop::quit);
    loop.exec();
    // The loop lives on this stack frame; late answers must not find a pointer to it.
    mSettling = nullptr;
    if (mPending > 0)
        qWarning("%d keyring requests still open at quit", mPending);
}
