#include "client/api/api-hooks.h"

#include "client/api/api-log.h"

namespace {

class NoNetworkServices : public ApiNetworkServices
{
public:
    void setUpManager(QNetworkAccessManager *) override {}
    bool shouldRetry(QNetworkReply::NetworkError) override { return false; }
    void serverAnswered(const QUrl &) override {}
    void serverUnreachable(const QUrl &, QNetworkReply::NetworkError) override {}
};

// With no one to ask, a certificate the system does not trust never passes.
class NoCertTrust : public CertTrustQuestion
{
public:
    bool isTrusted(const QUrl &, const QSslCertificate &) const override { return false; }
    void ask(const QUrl &url, const QSslCertificate &, const QString &, QObject *,
             std::function<void(bool accepted)> done) override
    {
        qWarning("[api] no certificate question: refused the certificate of %s", qUtf8Printable(apiLogUrl(url)));
        // Answers before ask returns, so callers must be ready for an immediate callback.
        done(false);
    }
};

class NoLibraryNames : public LibraryNames
{
public:
    QString libraryName(const QString &) const override { return QString(); }
};

// The objects are static, so the pointers stay valid however often the hooks are reset.
ApiHooks standIns()
{
    static NoNetworkServices network;
    static NoCertTrust certTrust;
    static NoLibraryNames libraries;
    return {&network, &certTrust, &libraries};
}

} // namespace

ApiHooks &apiHooks()
{
    static ApiHooks hooks = standIns();
    return hooks;
}

// Only pointers are replaced; hooks set earlier are not deleted and remain their owner's concern.
void resetApiHooks()
{
    apiHooks() = standIns();
}
