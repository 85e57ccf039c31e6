#pragma once
// One HTTP exchange with the file-sync server for one API request: headers
// (token, extra headers, client version), redirects followed by hand,
// certificate errors settled against the accepted certificates, one retry
// after a proxy failure, and exactly one of three outcome signals.
#include <QByteArray>
#include <QHash>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslError>
#include <QUrl>

class QNetworkAccessManager;

class DrovikApiClient : public QObject
{
    Q_OBJECT
public:
    explicit DrovikApiClient(QObject *parent = nullptr);
    ~DrovikApiClient() override;

    void setToken(const QString &token) { mToken = token; }
    void setUseCache(bool useCache) { mUseCache = useCache; }
    void setHeader(const QString &name, const QString &value) { mHeaders.insert(name, value); }
    // Takes the body off the reply piece by piece as it arrives, so that a
    // large body is never copied in one go on the GUI thread; takeBody then
    // answers the pieces.
    void setReadAsItArrives(bool on) { mReadAsItArrives = on; }
    QList<QByteArray> takeBody();

    void get(const QUrl &url);
    void post(const QUrl &url, const QByteArray &body, bool isPut);
    void deleteResource(const QUrl &url, const QByteArray &body);

    // The reply of the exchange; after a redirect or retry the latest one.
    QNetworkReply *reply() const { return mReply; }
    QByteArray errorResponseBody() const { return mErrorBody; }

    // New requests go through a fresh manager; running ones finish on the
    // old one (called by the network-status detector).
    static void resetNetworkAccessManager();

signals:
    void requestSuccess(QNetworkReply &reply);
    void requestFailed(int code, const QByteArray &content = QByteArray());
    void networkError(QNetworkReply::NetworkError error, const QString &errorString);

private slots:
    void httpRequestFinished();
    void onSslErrors(const QList<QSslError> &errors);
    void doAbort();
    void takeArrivedData();

private:
    enum class Verb { Get, Post, Put, Delete };

    void start(Verb verb, const QUrl &url);
    QNetworkRequest prepareRequest(const QUrl &url) const;
    bool handleHttpRedirect();
    void resendRequest(const QUrl &url);
    void reportNetworkFailure();
    void askTrust();
    void endReply();

    QString mToken;
    QByteArray mBody;
    QPointer<QNetworkReply> mReply;
    QPointer<QNetworkAccessManager> mReplyManager;
    QByteArray mErrorBody;
    int mRedirectCount = 0;
    bool mUseCache = false;
    bool mReadAsItArrives = false;
    QList<QByteArray> mArrived;
    QHash<QString, QString> mHeaders;
    Verb mVerb = Verb::Get;
    // Scheme, host and port of the exchange's first URL: the token and the
    // extra headers go only there.
    QUrl mOrigin;
    bool mCredentialsDropped = false;
    // Set while the handshake failed on a certificate the user is asked about.
    bool mAwaitingTrust = false;
    QSslCertificate mQuestionCert;
    QString mQuestionErrors;
};
