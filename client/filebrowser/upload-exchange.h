#pragma once
// One HTTP/1.1 POST of an upload body written straight onto its own socket:
// a fixed head, a window of a local file and a fixed tail, the file read in
// 1 MiB slices that go to the socket without another copy. Qt's network
// access manager hands an upload body from the sending thread to its own
// HTTP thread 16 KiB at a time, a round trip of posted events each: over a
// fast link that cost about 4 CPU seconds per GiB on the client and left the
// server reading small segments. A connection the answer leaves open
// serves the next request to the same server (UploadConnections); one that
// turns out closed before any answer came is replaced once by a new one.
// The answer's body is kept (bounded: it is a file id or an error text).
// Only links without a proxy go this way (canSend); the rest keep the
// manager's path. Lives on the thread that starts it.
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <QUrl>

class QAbstractSocket;
class FileRangeDevice;

class UploadExchange : public QObject
{
    Q_OBJECT
public:
    // Bounds of what the server's answer may hold.
    static constexpr int kMaxHeadBytes = 64 * 1024;
    static constexpr int kMaxBodyBytes = 1024 * 1024;
    // Bytes read from the file and handed to the socket at once, and how
    // much the socket may hold unsent before the next slice is read.
    static constexpr int kSliceBytes = 1024 * 1024;
    static constexpr int kSocketFillBytes = 4 * 1024 * 1024;
    // At most one progress signal per this time, and one at the end.
    static constexpr int kProgressMsec = 100;

    // `file` is open; the exchange reads it from its start and does not own it.
    UploadExchange(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &head,
                   FileRangeDevice *file, const QByteArray &tail, int inactivityMsec, QObject *parent = nullptr);
    ~UploadExchange() override;

    // Whether a request to `url` may go this way: http or https, no proxy.
    static bool canSend(const QUrl &url);
    // The request line and headers, kept apart for the tests.
    static QByteArray requestHead(const QUrl &url, const QList<QPair<QByteArray, QByteArray>> &headers,
                                  qint64 contentLength);

    void start();
    // Ends the exchange with OperationCanceledError (finished follows).
    void abort();
    bool isRunning() const { return mRunning; }
    void ignoreSslErrors(const QList<QSslError> &errors);

    const QUrl &url() const { return mUrl; }
    QNetworkReply::NetworkError error() const { return mError; }
    QString errorString() const { return mErrorString; }
    int status() const { return mStatus; }
    // The Location of a 3xx answer, resolved against the url; else empty.
    QUrl redirectTarget() const;
    const QByteArray &body() const { return mBody; }
    QSslConfiguration sslConfiguration() const;

signals:
    // Body bytes the socket took, throttled to kProgressMsec.
    void uploadProgress(qint64 sent, qint64 total);
    void sslErrors(const QList<QSslError> &errors);
    void finished();

private slots:
    void onConnected();
    void onBytesWritten(qint64 bytes);
    void onReadyRead();
    void onDisconnected();
    void onSocketError();
    void onIdle();

private:
    void openConnection();
    void watch(QAbstractSocket *socket);
    // After a kept connection closed unanswered: true when sent again.
    bool sendAgainOnNewConnection();
    bool mayKeepConnection() const;
    void feed();
    void reportProgress(bool force);
    // Parses what arrived; true once a whole answer is in.
    bool parseAnswer(bool closed);
    bool parseHead();
    bool parseChunkedBody();
    void fail(QNetworkReply::NetworkError error, const QString &text);
    void finish();

    QUrl mUrl;
    QByteArray mRequestHead;
    QByteArray mHead;
    QByteArray mTail;
    QPointer<FileRangeDevice> mFile;
    qint64 mTotal = 0;    // body bytes
    qint64 mQueued = 0;   // body bytes handed to the socket
    qint64 mWritten = 0;  // request bytes the socket wrote
    qint64 mReported = -1;
    QElapsedTimer mProgressClock;
    QAbstractSocket *mSocket = nullptr;
    QTimer mIdle;
    bool mRunning = false;
    bool mBodyDone = false;
    bool mReused = false; // the connection served a request before

    QByteArray mIn;        // answer bytes not yet parsed
    bool mHaveHead = false;
    int mStatus = 0;
    QByteArray mLocation;
    qint64 mContentLength = -1; // -1: unknown (chunked or until close)
    bool mChunked = false;
    bool mKeepAlive = false; // HTTP/1.1 without "Connection: close"
    QByteArray mBody;

    QNetworkReply::NetworkError mError = QNetworkReply::NoError;
    QString mErrorString;
};
