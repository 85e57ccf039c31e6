/*
 * Tests a password against a library's download information and returns a three-way verdict.
 * checkLibraryPassword picks the hash scheme named in the JSON of more_info or, without one, the
 * older magic value; material it cannot use gives Unknown. checkLibraryPasswordLater runs that on
 * a worker thread and reports back through the thread's finished signal.
 */
#include "client/ui/wizard/library-password-check.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QThread>
#include <memory>

#include "client/api/requests-repos.h"
#include "common/store/crypt.h"

namespace {

// Compared with the salt's length as text, just as it stands in the JSON.
constexpr int kSaltLength = 64;

// Any non-zero result counts as Wrong, so unusable input has to be sorted out as Unknown before
// the call.
PasswordVerdict verdictOf(int result)
{
    return result == 0 ? PasswordVerdict::Right : PasswordVerdict::Wrong;
}

} // namespace

PasswordVerdict checkLibraryPassword(const RepoDownloadInfo &info, const QString &password)
{
    // Missing or malformed JSON yields an empty object, so each field below is then empty.
    const QJsonObject more = QJsonDocument::fromJson(info.more_info.toUtf8()).object();
    const QByteArray id = info.repo_id.toUtf8();
    const QByteArray secret = password.toUtf8();
    const QByteArray salt = more.value(QStringLiteral("repo_salt")).toString().toUtf8();
    const QByteArray algo = more.value(QStringLiteral("pwd_hash_algo")).toString().toUtf8();
    const QByteArray params = more.value(QStringLiteral("pwd_hash_params")).toString().toUtf8();
    const QByteArray hash = more.value(QStringLiteral("pwd_hash")).toString().toUtf8();
    const bool saltNeeded = info.enc_version >= 3;
    // For example, version 2 passes without a salt, while version 3 with a 40-character one gives
    // Unknown.
    if (id.isEmpty() || info.enc_version < 1 || info.enc_version > 4 || (saltNeeded && salt.size() != kSaltLength))
        return PasswordVerdict::Unknown;
    const char *saltText = salt.isEmpty() ? nullptr : salt.constData();
    // A named algorithm rules out the magic value, even when its hash is missing.
    if (!algo.isEmpty()) {
        if (hash.isEmpty() || !drovik_pwd_hash_params_valid(algo.constData(), params.constData()))
            return PasswordVerdict::Unknown;
        return verdictOf(drovik_pwd_hash_verify_repo_passwd(info.enc_version, id.constData(), secret.constData(),
                                                           saltText, hash.constData(), algo.constData(),
                                                           params.constData()));
    }
    const QByteArray magic = info.magic.toUtf8();
    if (magic.isEmpty())
        return PasswordVerdict::Unknown;
    return verdictOf(
        drovik_verify_repo_passwd(id.constData(), secret.constData(), magic.constData(), info.enc_version, saltText));
}

void checkLibraryPasswordLater(const RepoDownloadInfo &info, const QString &password, QObject *context,
                               std::function<void(PasswordVerdict)> done)
{
    // Shared by both lambdas: the worker writes it before finished is emitted, and the receiver
    // reads it only afterwards.
    auto verdict = std::make_shared<PasswordVerdict>(PasswordVerdict::Unknown);
    QThread *thread = QThread::create([info, password, verdict] { *verdict = checkLibraryPassword(info, password); });
    QObject::connect(thread, &QThread::finished, context, [verdict, done = std::move(done)] { done(*verdict); });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}
