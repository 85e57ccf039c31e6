/*
 * Drives one upload request from socket signals: connecting writes the head, each report of
 * written bytes refills the socket from the file, and incoming bytes gather in one buffer that is
 * parsed again from its front on each arrival. All ends, good or bad, pass through a single
 * finishing step that runs once, releases the socket and then emits finished. An HTTP status such
 * as 500 is not an error here: the error value covers transport, file and parsing failures, so
 * callers must look at the status too.
 */
#include "client/filebrowser/upload-exchange.h"

#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

#include "client/filebrowser/file-range-device.h"
#include "client/filebrowser/upload-connections.h"

namespace {

bool isHeaderSafe(const QByteArray &text)
{
    // A line break inside a name or value would end the header early and start another one, so
    // requestHead leaves such headers out.
    return !text.contains('\r') && !text.contains('\n');
}

QNetworkReply::NetworkError replyError(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return QNetworkReply::ConnectionRefusedError;
    case QAbstractSocket::RemoteHostClosedError:
        return QNetworkReply::RemoteHostClosedError;
    case QAbstractSocket::HostNotFoundError:
        return QNetworkReply::HostNotFoundError;
    case QAbstractSocket::SocketTimeoutError:
        return QNetworkReply::TimeoutError;
    case QAbstractSocket::SslHandshakeFailedError:
        return QNetworkReply::SslHandshakeFailedError;
    case QAbstractSocket::NetworkError:
        return QNetworkReply::TemporaryNetworkFailureError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

} // namespace

UploadExchange::UploadExchange(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers,
                               const QByteArray &head, FileRangeDevice *file, const QByteArray &tail,
                               int inactivityMsec, QObject *parent)
    : QObject(parent), mUrl(url), mHead(head), mTail(tail), mFile(file)
{
    // This sum becomes the Content-Length: a head of 200 bytes, a file window of 1000000 and a
    // tail of 50 announce 1000250. The file's size must therefore not change before the body is
    // sent.
    mTotal = head.size() + (file ? file->size() : 0) + tail.size();
    mRequestHead = requestHead(url, headers, mTotal);
    mIdle.setSingleShot(true);
    mIdle.setInterval(inactivityMsec);
    connect(&mIdle, &QTimer::timeout, this, &UploadExchange::onIdle);
}

UploadExchange::~UploadExchange()
{
    if (mSocket) {
        // Disconnected first, because abort emits signals that would otherwise reach an object
        // already being destroyed.
        mSocket->disconnect(this);
        mSocket->abort();
        delete mSocket;
    }
}

bool UploadExchange::canSend(const QUrl &url)
{
    const QString scheme = url.scheme();
    if (url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    if (scheme == QLatin1String("https") && !QSslSocket::supportsSsl())
        return false;
    // Through a proxy the manager's path knows how each kind is spoken.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    return proxies.isEmpty() || proxies.first().type() == QNetworkProxy::NoProxy;
}

QByteArray UploadExchange::requestHead(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers,
                                       qint64 contentLength)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // A url without a path gives an empty target or one like "?a=1"; these become "/" and "/?a=1",
    // as the request line needs a leading slash.
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray head = "POST " + target + " HTTP/1.1\r\nHost: " +
                      url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toUtf8() + "\r\n";
    for (const auto &[name, value] : headers)
        if (isHeaderSafe(name) && isHeaderSafe(value))
            head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n\r\n";
    return head;
}

void UploadExchange::start()
{
    if (mRunning || mSocket)
        return;
    mRunning = true;
    mIdle.start();
    if (QAbstractSocket *kept = UploadConnections::take(mUrl)) {
        mReused = true;
        watch(kept);
        // A kept socket is already connected and will not signal it again. The call is queued so
        // that start returns before anything is sent or any signal is emitted.
        QMetaObject::invokeMethod(this, &UploadExchange::onConnected, Qt::QueuedConnection);
        return;
    }
    openConnection();
}

void UploadExchange::openConnection()
{
    const bool tls = mUrl.scheme() == QLatin1String("https");
    // Created without a parent, since the socket may outlive this exchange in UploadConnections;
    // until then the destructor or finish must dispose of it.
    QAbstractSocket *socket = tls ? new QSslSocket : new QTcpSocket;
    socket->setProxy(QNetworkProxy::NoProxy);
    watch(socket);
    const quint16 port = mUrl.port(tls ? 443 : 80);
    if (auto *ssl = qobject_cast<QSslSocket *>(socket)) {
        // For TLS the request waits for the finished handshake, not for the bare TCP connection.
        connect(ssl, &QSslSocket::encrypted, this, &UploadExchange::onConnected);
        connect(ssl, &QSslSocket::sslErrors, this, &UploadExchange::sslErrors);
        ssl->connectToHostEncrypted(mUrl.host(), port);
    } else {
        connect(socket, &QAbstractSocket::connected, this, &UploadExchange::onConnected);
        socket->connectToHost(mUrl.host(), port);
    }
}

void UploadExchange::watch(QAbstractSocket *socket)
{
    mSocket = socket;
    connect(socket, &QAbstractSocket::bytesWritten, this, &UploadExchange::onBytesWritten);
    connect(socket, &QIODevice::readyRead, this, &UploadExchange::onReadyRead);
    connect(socket, &QAbstractSocket::disconnected, this, &UploadExchange::onDisconnected);
    connect(socket, &QAbstractSocket::errorOccurred, this, &UploadExchange::onSocketError);
}

// A kept connection may have been closed by the server just as it was
// taken: if nothing came back on it, the request goes again on a new one.
bool UploadExchange::sendAgainOnNewConnection()
{
    // Any answer byte means the server has seen the request, so it is not repeated. Clearing
    // mReused below limits this to one retry, as the new connection never counts as reused.
    if (!mReused || mHaveHead || !mIn.isEmpty())
        return false;
    qWarning("[upload exchange] a kept connection closed unanswered, sending again on a new one\n");
    mReused = false;
    mSocket->disconnect(this);
    mSocket->abort();
    mSocket->deleteLater();
    mSocket = nullptr;
    // Progress counts from zero again; the file is rewound by onConnected, and the inactivity
    // timer simply runs on.
    mWritten = 0;
    mBodyDone = false;
    openConnection();
    return true;
}

void UploadExchange::abort()
{
    // Does nothing once the exchange has ended, because fail checks mRunning.
    fail(QNetworkReply::OperationCanceledError, tr("Operation canceled"));
}

void UploadExchange::ignoreSslErrors(const QList<QSslError> &errors)
{
    if (auto *ssl = qobject_cast<QSslSocket *>(mSocket))
        ssl->ignoreSslErrors(errors);
}

QSslConfiguration UploadExchange::sslConfiguration() const
{
    auto *ssl = qobject_cast<QSslSocket *>(mSocket);
    return ssl ? ssl->sslConfiguration() : QSslConfiguration();
}

QUrl UploadExchange::redirectTarget() const
{
    // Integer division picks the class: 307 / 100 is 3. A relative Location such as "/b" is
    // resolved against the request's url.
    if (mStatus / 100 != 3 || mLocation.isEmpty())
        return QUrl();
    return mUrl.resolved(QUrl::fromEncoded(mLocation));
}

void UploadExchange::onConnected()
{
    // The queued call from start may arrive after an abort, when no socket is left.
    if (!mRunning || !mSocket)
        return;
    // The last slice of a request is small: it must not wait for the
    // server's delayed acknowledgement of the one before.
    mSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    mSocket->write(mRequestHead);
    mSocket->write(mHead);
    if (mFile && !mFile->seek(0))
        fail(QNetworkReply::UnknownContentError, mFile->errorString());
    else
        feed();
}

void UploadExchange::feed()
{
    // mRunning is tested first because mSocket is null once finished. With 3.5 MiB unsent one more
    // slice makes 4.5 MiB and the loop pauses until onBytesWritten calls again, which bounds the
    // memory used for a large file.
    while (mRunning && !mBodyDone && mSocket->bytesToWrite() < kSocketFillBytes) {
        const qint64 left = mFile ? mFile->size() - mFile->pos() : 0;
        // Also true at once when there is no file, so the body is then just head and tail.
        if (left <= 0) {
            mSocket->write(mTail);
            mBodyDone = true;
            break;
        }
        // A new array each time: the socket keeps it as it is, uncopied,
        // until its bytes are sent.
        QByteArray slice(int(qMin<qint64>(left, kSliceBytes)), Qt::Uninitialized);
        const qint64 got = mFile->read(slice.data(), slice.size());
        // Bytes were still due, and the announced Content-Length cannot be taken back, so a failed
        // or early ending read ends the exchange.
        if (got <= 0) {
            fail(QNetworkReply::UnknownContentError, mFile->errorString());
            return;
        }
        // A short read is fine: only the bytes read are sent, and the next round continues at the
        // file's new position.
        if (got < slice.size())
            slice.truncate(int(got));
        mSocket->write(slice);
    }
}

void UploadExchange::onBytesWritten(qint64 bytes)
{
    if (!mRunning)
        return;
    mWritten += bytes;
    // Restarting the timer makes it a limit on silence, not on the length of the whole upload.
    mIdle.start();
    reportProgress(false);
    // A slot on uploadProgress may have aborted the exchange; feed notices that before it touches
    // the socket.
    feed();
}

void UploadExchange::reportProgress(bool force)
{
    // mWritten includes the request head: with a head of 400 bytes, 300 written gives -100,
    // reported as 0, and 1400 gives 1000.
    const qint64 sent = qBound<qint64>(0, mWritten - mRequestHead.size(), mTotal);
    if (sent == mReported)
        return;
    // The full total is let through whatever the clock says, so the last step is not swallowed by
    // the throttle.
    if (!force && sent < mTotal && mProgressClock.isValid() && mProgressClock.elapsed() < kProgressMsec)
        return;
    mReported = sent;
    mProgressClock.start();
    emit uploadProgress(sent, mTotal);
}

void UploadExchange::onReadyRead()
{
    if (!mRunning)
        return;
    mIdle.start();
    // An answer may arrive while the body is still going out; a complete one ends the exchange
    // right there, without sending the rest.
    mIn += mSocket->readAll();
    if (parseAnswer(false))
        finish();
}

void UploadExchange::onDisconnected()
{
    if (!mRunning)
        return;
    // Bytes that came in just before the close are collected first, since they decide whether a
    // retry is allowed.
    mIn += mSocket->readAll();
    if (sendAgainOnNewConnection())
        return;
    // With closed set, parseAnswer either returns true or calls fail, so the exchange cannot be
    // left running without a connection.
    if (parseAnswer(true))
        finish();
}

void UploadExchange::onSocketError()
{
    if (!mRunning)
        return;
    // Read up front, because sendAgainOnNewConnection replaces the socket.
    const QAbstractSocket::SocketError error = mSocket->error();
    mIn += mSocket->readAll();
    if (sendAgainOnNewConnection())
        return;
    // A server that answered and closed (or reset, answering early) has
    // said what it had to; before any answer the socket's error stands.
    if (mIn.isEmpty() && !mHaveHead) {
        fail(replyError(error), mSocket->errorString());
        return;
    }
    if (parseAnswer(true))
        finish();
}

void UploadExchange::onIdle()
{
    fail(QNetworkReply::TimeoutError, tr("Socket operation timed out"));
}

bool UploadExchange::parseAnswer(bool closed)
{
    // Loops because an interim answer leaves mHaveHead false: after "100 Continue" the final head
    // may already be in the buffer, or the loop returns to wait for it.
    while (!mHaveHead) {
        const int end = mIn.indexOf("\r\n\r\n");
        if (end < 0) {
            if (mIn.size() > kMaxHeadBytes)
                fail(QNetworkReply::ProtocolFailure, tr("The server's answer is too large"));
            else if (closed)
                fail(QNetworkReply::RemoteHostClosedError, tr("Connection closed"));
            return false;
        }
        if (!parseHead())
            return false;
    }
    // These statuses have no body by definition, so waiting for one would hang. Without a
    // Content-Length such an answer does not let the connection be kept.
    if (mStatus == 204 || mStatus == 304) {
        mBody.clear();
        return true;
    }
    if (mChunked) {
        if (parseChunkedBody())
            return true;
        // If parseChunkedBody has failed already, this second call changes nothing and the first
        // error stays.
        if (closed)
            fail(QNetworkReply::RemoteHostClosedError, tr("Connection closed"));
        return false;
    }
    // A declared length over the limit is refused before its body arrives; an undeclared one is
    // measured by what has gathered so far.
    if (mContentLength > kMaxBodyBytes || (mContentLength < 0 && mIn.size() > kMaxBodyBytes)) {
        fail(QNetworkReply::ProtocolFailure, tr("The server's answer is too large"));
        return false;
    }
    if (mContentLength >= 0 && mIn.size() >= mContentLength) {
        mBody = mIn.left(mContentLength);
        // Whatever remains in mIn lies beyond the declared body and makes mayKeepConnection refuse
        // the socket.
        mIn.remove(0, mContentLength);
        return true;
    }
    // Without length or chunks, the close itself marks the end of the body; with a declared length
    // it means a cut answer and fails below.
    if (closed && mContentLength < 0) {
        mBody = mIn;
        return true;
    }
    if (closed)
        fail(QNetworkReply::RemoteHostClosedError, tr("Connection closed"));
    return false;
}

// One head off the front of mIn; a 1xx interim answer is dropped whole.
bool UploadExchange::parseHead()
{
    const int end = mIn.indexOf("\r\n\r\n");
    // Splitting at '\n' leaves a '\r' at the line ends, which the trimming below removes.
    // "HTTP/1.1 200 OK" then yields "HTTP/1.1", "200" and "OK".
    const QList<QByteArray> lines = mIn.left(end).split('\n');
    mIn.remove(0, end + 4);
    const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
    bool ok = false;
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || status < 100 || status > 999) {
        fail(QNetworkReply::ProtocolFailure, tr("The server's answer could not be read"));
        return false;
    }
    // True without setting mHaveHead sends parseAnswer on to the next head.
    if (status / 100 == 1)
        return true;
    mStatus = status;
    // Only HTTP/1.1 stays open by default; for 1.0 this remains false even if a header asks for
    // keep-alive.
    mKeepAlive = statusLine.value(0) == "HTTP/1.1";
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            mContentLength = value.toLongLong(&ok);
        else if (name == "transfer-encoding")
            mChunked = value.toLower().contains("chunked");
        else if (name == "location")
            mLocation = value;
        else if (name == "connection" && value.toLower().contains("close"))
            mKeepAlive = false;
        // "abc" fails to parse and "-5" parses but is negative; both would leave the end of the
        // body unknown.
        if (name == "content-length" && (!ok || mContentLength < 0)) {
            fail(QNetworkReply::ProtocolFailure, tr("The server's answer could not be read"));
            return false;
        }
    }
    // Chunked framing overrides a length sent along with it.
    if (mChunked)
        mContentLength = -1;
    mHaveHead = true;
    return true;
}

// Moves whole chunks from mIn to mBody; true after the last one.
bool UploadExchange::parseChunkedBody()
{
    // For "5\r\nhello\r\n" the size line ends at 1, and 1 + 2 + 5 + 2 = 10 bytes must be there
    // before the chunk is moved. An incomplete chunk stays in mIn untouched and its size line is
    // read again on the next arrival.
    forever {
        const int lineEnd = mIn.indexOf("\r\n");
        if (lineEnd < 0)
            return false;
        bool ok = false;
        const qint64 size = mIn.left(lineEnd).split(';').value(0).trimmed().toLongLong(&ok, 16);
        if (!ok || size < 0 || mBody.size() + size > kMaxBodyBytes) {
            // Reached for an unreadable size and also when the chunk would push the body over its
            // limit, judged before its data arrives.
            fail(QNetworkReply::ProtocolFailure, tr("The server's answer could not be read"));
            return false;
        }
        if (size == 0) {
            // The end: no trailer ("\r\n"), or trailers up to an empty line.
            const QByteArray rest = mIn.mid(lineEnd + 2);
            int consumed = 2;
            if (!rest.startsWith("\r\n")) {
                const int blank = rest.indexOf("\r\n\r\n");
                // Nothing has been removed yet, so the final chunk is parsed anew when more bytes
                // come.
                if (blank < 0)
                    return false;
                consumed = blank + 4;
            }
            // "0\r\n\r\n" removes 1 + 2 + 2 = 5 bytes. With the trailer "X: 1" the blank line is
            // found at 4, so 1 + 2 + 8 = 11 go.
            mIn.remove(0, lineEnd + 2 + consumed);
            return true;
        }
        if (mIn.size() < lineEnd + 2 + size + 2)
            return false;
        mBody += mIn.mid(lineEnd + 2, size);
        mIn.remove(0, lineEnd + 2 + size + 2);
    }
}

void UploadExchange::fail(QNetworkReply::NetworkError error, const QString &text)
{
    // The first failure wins; later ones, including those caused by closing the socket, cannot
    // overwrite it.
    if (!mRunning)
        return;
    mError = error;
    mErrorString = text;
    finish();
}

// Only a connection whose request went out whole and whose answer ended
// where its framing said is in a known state for the next request.
bool UploadExchange::mayKeepConnection() const
{
    // An answer that came before the whole body was sent fails mBodyDone or the unsent count: the
    // server would take the remaining body bytes for a new request. An answer ended by the close
    // has no framing and is refused as well.
    return mError == QNetworkReply::NoError && mKeepAlive && mBodyDone && mIn.isEmpty() &&
           (mChunked || mContentLength >= 0) && mSocket->bytesToWrite() == 0 &&
           mSocket->state() == QAbstractSocket::ConnectedState;
}

void UploadExchange::finish()
{
    if (!mRunning)
        return;
    // Cleared before anything is emitted, so a slot that calls abort during the last progress
    // signal does not finish the exchange twice.
    mRunning = false;
    mIdle.stop();
    if (mError == QNetworkReply::NoError)
        reportProgress(true);
    if (mSocket) {
        // Must precede both branches: a kept socket may not call back into this exchange, nor may
        // the signals of abort.
        mSocket->disconnect(this);
        if (mayKeepConnection()) {
            UploadConnections::keep(mUrl, mSocket);
        } else {
            mSocket->abort();
            // Deferred, because finish often runs inside one of this socket's own signals.
            mSocket->deleteLater();
        }
        mSocket = nullptr;
    }
    // Comes last, with the socket already released: slots can read status, body and error, but
    // sslConfiguration returns a default one by now.
    emit finished();
}
