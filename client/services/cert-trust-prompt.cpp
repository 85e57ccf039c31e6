/*
 * Collects requests that meet an untrusted certificate into one question per server and gives them
 * all its answer. ask() files the waiter and schedules run(), which puts the question to the asker
 * or the user prompts; finish() records the answer and calls the waiters. mPending holds the open
 * questions by server key, and mSession the certificates accepted for this run, which isTrusted()
 * reads under the mutex.
 */
#include "client/services/cert-trust-prompt.h"

#include <QCoreApplication>
#include <QTimer>

#include "client/services/certs-manager.h"
#include "client/utils/cert-helpers.h"
#include "client/utils/user-prompts.h"

namespace {

QString trApi(const char *text)
{
    return QCoreApplication::translate("DrovikApiClient", text);
}

QString fingerprint(const QSslCertificate &cert)
{
    return certificateFingerprint(cert, QCryptographicHash::Sha256);
}

} // namespace

CertTrustPrompt *CertTrustPrompt::instance()
{
    static CertTrustPrompt prompt;
    return &prompt;
}

void CertTrustPrompt::setAsker(Asker asker)
{
    mAsker = std::move(asker);
}

bool CertTrustPrompt::isTrusted(const QUrl &url, const QSslCertificate &cert) const
{
    // A server without a session entry yields a null certificate below, which a null argument
    // would equal and so pass as trusted.
    if (cert.isNull())
        return false;
    if (CertsManager *certs = mStore; certs && certs->getCertificate(url) == cert)
        return true;
    QMutexLocker lock(&mSessionMutex);
    return mSession.value(CertsManager::keyForUrl(url)) == cert;
}

void CertTrustPrompt::ask(const QUrl &url, const QSslCertificate &cert, const QString &errors, QObject *context,
                          std::function<void(bool)> done)
{
    const QString key = CertsManager::keyForUrl(url);
    // Has to be read before mPending[key], which creates the entry if it is missing.
    const bool open = mPending.contains(key);
    Pending &pending = mPending[key];
    pending.waiters.append({context, std::move(done)});
    if (open)
        return;
    CertsManager *certs = mStore;
    pending.question = {url, cert, certs ? certs->getCertificate(url) : QSslCertificate(QByteArray()), errors};
    // Deferred to the event loop, so ask() returns before the question appears and done is not
    // called from inside it.
    QTimer::singleShot(0, this, [this, key] { run(key); });
}

void CertTrustPrompt::run(const QString &key)
{
    // Taken as a copy, because an answer given at once makes finish() remove the entry while the
    // question is still in use.
    const CertQuestion question = mPending.value(key).question;
    auto answer = [this, key](CertAnswer a) { finish(key, a); };
    if (mAsker)
        mAsker(question, answer);
    else
        askThroughPrompts(question, answer);
}

void CertTrustPrompt::finish(const QString &key, CertAnswer answer)
{
    // The entry is gone after the first answer, so a repeated one is ignored.
    if (!mPending.contains(key))
        return;
    // Removed before the waiters run, so a waiter that asks about the same server again opens a
    // new question instead of joining a finished one.
    const Pending pending = mPending.take(key);
    const CertQuestion &q = pending.question;
    if (answer == CertAnswer::AcceptAndRemember) {
        if (CertsManager *certs = mStore)
            certs->saveCertificate(q.url, q.presented);
        else
            answer = CertAnswer::AcceptForSession;
    }
    if (answer == CertAnswer::AcceptForSession) {
        // The lock ends with this block, before the waiters are called: one that calls isTrusted()
        // would otherwise deadlock on the same mutex.
        QMutexLocker lock(&mSessionMutex);
        mSession.insert(key, q.presented);
    }
    for (const Waiter &waiter : pending.waiters)
        if (waiter.context)
            waiter.done(answer != CertAnswer::Reject);
}

void CertTrustPrompt::askThroughPrompts(const CertQuestion &q, std::function<void(CertAnswer)> answer)
{
    UserPrompts &prompts = userPrompts();
    const QString details = q.errors + QLatin1Char('\n') + trApi("SHA-256 fingerprint: %1").arg(fingerprint(q.presented)) +
                            dumpCertificate(q.presented);
    // No stored certificate means first contact, where a yes is remembered.
    if (q.previous.isNull()) {
        const bool yes = prompts.detailedYesOrNo(
            trApi("<b>Warning:</b> The ssl certificate of this server is not trusted, proceed anyway?"), details, nullptr,
            false);
        answer(yes ? CertAnswer::AcceptAndRemember : CertAnswer::Reject);
        return;
    }
    // A changed certificate is let through for this run only; remembering
    // it is the certificate dialog's choice.
    const QString text =
        trApi("%1 uses an invalid security certificate. The connection may be insecure. Do you want to continue?")
            .arg(q.url.host()) +
        QStringLiteral("\n\n") + trApi("Current RSA key fingerprint is %1").arg(fingerprint(q.presented)) +
        QLatin1Char('\n') + trApi("Previous RSA key fingerprint is %1").arg(fingerprint(q.previous));
    const bool yes = prompts.detailedYesOrNo(text, details, nullptr, false);
    answer(yes ? CertAnswer::AcceptForSession : CertAnswer::Reject);
}
