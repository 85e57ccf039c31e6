#include "client/utils/keychain-backend.h"

#include <qt6keychain/keychain.h>

namespace {

SecretBackend::Status statusOf(const QKeychain::Job *job)
{
    switch (job->error()) {
    case QKeychain::NoError: return SecretBackend::Status::Ok;
    case QKeychain::EntryNotFound: return SecretBackend::Status::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return SecretBackend::Status::NoKeyring;
    default: return SecretBackend::Status::Failed;
    }
}

// Starts the job and answers once it ends; the job deletes itself. The
// error text names the service or the key at most, never a value.
void run(QKeychain::Job *job, const QString &key, SecretBackend::Done done,
         QString (*valueOf)(QKeychain::Job *) = nullptr)
{
    job->setAutoDelete(true);
    // Our own fallback (the 0600 files) is chosen by the store, openly.
    job->setInsecureFallback(false);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [done, valueOf](QKeychain::Job *finished) {
        const SecretBackend::Status status = statusOf(finished);
        if (status == SecretBackend::Status::Failed)
            qWarning("keyring: %s", qUtf8Printable(finished->errorString()));
        done(status, status == SecretBackend::Status::Ok && valueOf ? valueOf(finished) : QString());
    });
    job->start();
}

QString readValue(QKeychain::Job *job)
{
    return static_cast<QKeychain::ReadPasswordJob *>(job)->textData();
}

} // namespace

KeychainBackend::KeychainBackend(const QString &service) : mService(service) {}

void KeychainBackend::read(const QString &key, Done done)
{
    run(new QKeychain::ReadPasswordJob(mService), key, std::move(done), readValue);
}

void KeychainBackend::write(const QString &key, const QString &value, Done done)
{
    auto *job = new QKeychain::WritePasswordJob(mService);
    job->setTextData(value);
    run(job, key, std::move(done));
}

void KeychainBackend::remove(const QString &key, Done done)
{
    run(new QKeychain::DeletePasswordJob(mService), key, std::move(done));
}
