/*
 * Carries one transfer from start to its end, whatever the subclass sends. start runs the
 * subclass's prepare and sendRequest, and a reply given to attachReply comes back through
 * httpRequestFinished, which reduces it to an ExchangeEnd. exchangeEnded then chooses between
 * cancellation, network failure, redirect, HTTP error and success. Redirects and retries loop back
 * into sendRequest, so a subclass must be able to send more than once on the same object. mReply
 * is the current reply, and signals from any other reply are ignored.
 */
#include "client/filebrowser/file-server-task.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <atomic>

#include "client/api/tls-trust.h"
#include "client/api/transfer-link.h"
#include "client/filebrowser/transfer-network.h"
#include "client/services/cert-trust-prompt.h"
#include "client/services/network-status-detector.h"


namespace {

constexpr int kMaxRedirects = 4;
constexpr int kMaxRetries = 3;
// Atomic because one value serves all tasks, and the thread that sets it need not be the one
// running a task.
std::atomic<int> gRetryDelayMsec{10000};

} // namespace

FileServerTask::FileServerTask(const QUrl &url, const QString &localPath) : mUrl(url), mLocalPath(localPath) {}

FileServerTask::~FileServerTask()
{
    // The subclass part is already destroyed here, so the reply has to be silenced before it is
    // aborted; abortReply does it in that order.
    abortReply();
}

void FileServerTask::continueWithFailedFile(bool, const QString &) {}

void FileServerTask::resetNetworkAccessManager()
{
    TransferNetwork::reset();
}

void FileServerTask::setRetryDelayForTests(int msec)
{
    gRetryDelayMsec = msec;
}

void FileServerTask::start()
{
    // When prepare returns false it has already emitted finished, so nothing more is reported
    // here.
    if (!prepare())
        return;
    sendRequest();
}

void FileServerTask::cancel()
{
    // Set before the abort, because aborting makes the reply emit finished, possibly before abort
    // returns, and exchangeEnded must already see the flag to report TaskCanceled instead of a
    // network error.
    mCanceled = true;
    if (mReply && mReply->isRunning())
        mReply->abort();
}

void FileServerTask::abortReply()
{
    if (!mReply)
        return;
    QNetworkReply *reply = mReply;
    // Disconnecting comes first, or the abort would bring the abandoned reply into
    // httpRequestFinished as if the transfer had ended. Since that slot no longer runs, endReply
    // has to be called here.
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    endReply();
    // Deferred, because a redirect gets here from inside this reply's own finished signal.
    reply->deleteLater();
    mReply = nullptr;
}

QNetworkAccessManager *FileServerTask::getNetworkAccessManager()
{
    QNetworkAccessManager *manager = TransferNetwork::manager();
    // The manager is fetched again for each send, so without the unique connection a task that is
    // redirected or retried would pile up connections to doAbort.
    connect(manager, &QObject::destroyed, this, &FileServerTask::doAbort, Qt::UniqueConnection);
    return manager;
}

QNetworkRequest FileServerTask::transferRequest() const
{
    QNetworkRequest request(mUrl);
    request.setTransferTimeout(kRequestTimeoutMsec);
    return request;
}

void FileServerTask::attachReply(QNetworkReply *reply)
{
    if (mReply && mReply != reply)
        abortReply();
    mReply = reply;
    // Kept apart from the reply so that endReply tells TransferNetwork about the same manager that
    // replyStarted was called with.
    mReplyManager = reply->manager();
    TransferNetwork::replyStarted(mReplyManager);
    connect(reply, &QNetworkReply::sslErrors, this, &FileServerTask::onSslErrors);
    connect(reply, &QNetworkReply::finished, this, &FileServerTask::httpRequestFinished);
}

void FileServerTask::endReply()
{
    // Clearing the pointer below makes a second call harmless: a redirected reply is ended in
    // httpRequestFinished and again in abortReply, but counts once. The pointer is also null if
    // the manager has been destroyed.
    if (mReplyManager)
        TransferNetwork::replyEnded(mReplyManager);
    mReplyManager = nullptr;
}

void FileServerTask::emitFinished(bool success)
{
    if (mFinishedEmitted)
        return;
    // Set before emitting, so that a slot that re-enters the task cannot cause a second signal.
    mFinishedEmitted = true;
    emit finished(success);
}

void FileServerTask::httpRequestFinished()
{
    QNetworkReply *reply = mReply;
    if (!reply || sender() != reply)
        return;
    endReply();
    const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    ExchangeEnd end;
    end.error = reply->error();
    end.errorText = reply->errorString();
    end.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    end.url = reply->url();
    // Location may be relative: a value of /new keeps the scheme and host of the URL that
    // answered.
    if (location.isValid() && !location.toUrl().isEmpty())
        end.redirect = reply->url().resolved(location.toUrl());
    exchangeEnded(end);
}

void FileServerTask::exchangeEnded(const ExchangeEnd &end)
{
    // A subclass may have failed the task on this same reply already, as
    // PostFileTask::onReplyFinished does for a changed file.
    if (mFinishedEmitted)
        return;
    if (mCanceled) {
        setError(FileNetworkTask::TaskCanceled, tr("task cancelled"));
        emitFinished(false);
        return;
    }
    // Status 0 means that no HTTP answer came. Qt also sets an error for answers such as 404, so
    // the status is tested along with it: a 404 goes on to the HTTP branch below, while a timeout
    // is handled as a network failure.
    const int status = end.status;
    // A connection that broke after a 2xx header is a network failure too:
    // what arrived is not the whole answer.
    if (end.error != QNetworkReply::NoError && (status == 0 || status / 100 == 2)) {
        NetworkStatusDetector::instance()->setNetworkFailure(end.error);
        qWarning("[file server task] network error: %s\n", qUtf8Printable(end.errorText));
        if (maybeRetry())
            return;
        setError(FileNetworkTask::NetworkError, end.errorText);
        emitFinished(false);
        return;
    }
    // Tested before the status classes, since a 302 would otherwise end as an unexpected answer.
    if (handleRedirect(end.url, end.redirect))
        return;
    if (status / 100 == 4 || status / 100 == 5) {
        qWarning("request failed for %s: status code %d\n", qUtf8Printable(transferLogUrl(end.url)), status);
        // maybeRetry also schedules the retry, so true means that there is nothing to report yet.
        // A 400 is final and never asks for one.
        if (status == 400 || !maybeRetry()) {
            setHttpError(status);
            emitFinished(false);
        }
        return;
    }
    if (status / 100 != 2) {
        qWarning("unexpected answer from %s: status code %d\n", qUtf8Printable(transferLogUrl(end.url)), status);
        // Reached by a 3xx without a target, for example, or by an exchange with neither error nor
        // status, which is reported as 500.
        setHttpError(status == 0 ? 500 : status);
        emitFinished(false);
        return;
    }
    onHttpRequestSuccess();
}

bool FileServerTask::handleRedirect(const QUrl &from, const QUrl &target)
{
    if (target.isEmpty())
        return false;
    // Compared before it is incremented: counts 0 to 3 pass and the fifth redirect fails. Retries
    // do not reset the count here, so all attempts of a task share the four.
    if (mRedirectCount++ >= kMaxRedirects) {
        setHttpError(500);
        emitFinished(false);
        qWarning("too many redirects for %s\n", qUtf8Printable(transferLogUrl(from)));
        return true;
    }
    if (!isAllowedTransferRedirect(from, target)) {
        qWarning("refusing redirect from %s to %s\n", qUtf8Printable(transferLogUrl(from)),
                 qUtf8Printable(transferLogUrl(target)));
        setError(FileNetworkTask::NetworkError, tr("The server redirected the transfer to an insecure address"));
        emitFinished(false);
        return true;
    }
    // The new address is kept, so a later retry goes straight to it.
    mUrl = target;
    qWarning("redirect to %s (from %s)\n", qUtf8Printable(transferLogUrl(target)),
             qUtf8Printable(transferLogUrl(from)));
    abortReply();
    // prepare is not run again, so sendRequest itself must start the body from its beginning.
    sendRequest();
    return true;
}

bool FileServerTask::maybeRetry()
{
    // Three retries make at most four attempts. The timer below has this task as its context, so
    // destroying the task drops a pending retry.
    if (mCanceled || !retryEnabled() || mRetryCount >= kMaxRetries)
        return false;
    ++mRetryCount;
    qDebug("[file server task] schedule file server task retry for the %d time\n", mRetryCount);
    QTimer::singleShot(gRetryDelayMsec.load(), this, &FileServerTask::retry);
    return true;
}

void FileServerTask::retry()
{
    if (mCanceled) {
        qWarning("[file server task] stop retrying because task is cancelled\n");
        return;
    }
    qDebug("[file server task] now retry the file server task for the %d time\n", mRetryCount);
    emit retried(mRetryCount);
    // Goes through start so that prepare runs for the new attempt; a download gets a fresh
    // temporary file this way.
    start();
}

void FileServerTask::setError(FileNetworkTask::TaskError error, const QString &text)
{
    qWarning("[file server task] error: %s\n", qUtf8Printable(text));
    mError = error;
    mErrorString = text;
}

void FileServerTask::setHttpError(int status)
{
    mError = FileNetworkTask::NetworkError;
    mHttpErrorCode = status;
    // Codes without a branch leave mErrorString as it was, and httpErrorCode is what tells them
    // apart.
    if (status == 442)
        mErrorString = tr("The uploaded file exceeds the size limit");
    else if (status == 443 || status == 520)
        mErrorString = tr("The storage quota has been used up");
    else if (status == 500)
        mErrorString = tr("Internal Server Error");
}

void FileServerTask::onSslErrors(const QList<QSslError> &errors)
{
    QNetworkReply *reply = mReply;
    if (!reply || sender() != reply)
        return;
    // If the errors are not ignored, the handshake fails and the exchange ends as a network error.
    if (trustCovers(errors, reply->sslConfiguration(), reply->url()))
        reply->ignoreSslErrors(errors);
}

bool FileServerTask::trustCovers(const QList<QSslError> &errors, const QSslConfiguration &config,
                                 const QUrl &url) const
{
    if (mCanceled)
        return false;
    const QSslCertificate cert = config.peerCertificate();
    // Without a certificate there is nothing the user could have trusted, and errors outside what
    // trust can cover are refused before the user's decision is looked up.
    if (cert.isNull() || !sslErrorsCoveredByTrust(errors, cert, config.peerCertificateChain()))
        return false;
    return CertTrustPrompt::instance()->isTrusted(url, cert);
}

void FileServerTask::doAbort()
{
    if (mReply && mReply->isRunning()) {
        qWarning("aborting FileServerTask %s on network error", qUtf8Printable(transferLogUrl(mReply->url())));
        // mCanceled stays false, so losing the manager counts as a network failure, which may be
        // retried, and not as a cancellation by the user.
        mReply->abort();
    }
}
