#pragma once
// What the API client uses of the services above it: they set up each
// network access manager (proxy, HTTP cache), allow the one retry after a
// proxy failure, hear whether each server answered, settle certificates the
// system does not trust, and name the libraries of search results. The
// applet sets them when it is made; until then stand-ins serve a client
// without those services: plain managers, no retry, no reports, no names,
// and such a certificate refused without a question.
#include <QNetworkReply>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QObject;
class QSslCertificate;

// The owners of the network (GUI thread).
class ApiNetworkServices
{
public:
    virtual ~ApiNetworkServices() = default;
    // A manager made for new requests: it takes the proxy and the HTTP cache.
    virtual void setUpManager(QNetworkAccessManager *manager) = 0;
    // Whether a request that met the error is sent once more.
    virtual bool shouldRetry(QNetworkReply::NetworkError error) = 0;
    // The server at url answered a request, or could not be reached.
    virtual void serverAnswered(const QUrl &url) = 0;
    virtual void serverUnreachable(const QUrl &url, QNetworkReply::NetworkError error) = 0;
};

// Whether to trust a server certificate the system does not.
class CertTrustQuestion
{
public:
    virtual ~CertTrustQuestion() = default;
    // Safe from any thread.
    virtual bool isTrusted(const QUrl &url, const QSslCertificate &cert) const = 0;
    // GUI thread: calls done with the answer, now or later, unless context
    // is gone by then.
    virtual void ask(const QUrl &url, const QSslCertificate &cert, const QString &errors, QObject *context,
                     std::function<void(bool accepted)> done) = 0;
};

// The client's own list of the server's libraries (GUI thread).
class LibraryNames
{
public:
    virtual ~LibraryNames() = default;
    // Empty for a library the list lacks.
    virtual QString libraryName(const QString &repoId) const = 0;
};

struct ApiHooks {
    ApiNetworkServices *network;
    CertTrustQuestion *certTrust;
    LibraryNames *libraries;
};

// The process's hooks: set them before the first request.
ApiHooks &apiHooks();
// Puts every hook back to its stand-in.
void resetApiHooks();
