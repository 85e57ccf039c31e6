#pragma once
// The TLS certificates the user accepted for servers the system does not
// trust, kept in certs.db in the data directory. The daemon reads the same
// file for its own connections to those servers.
//
// certs.db: one table, "CREATE TABLE IF NOT EXISTS Certs (url VARCHAR(255)
// PRIMARY KEY, cert TEXT)". url is the server key: scheme, "://", host
// (lower case, decoded) and, only when the URL names one, ":" and the port;
// no path, no trailing "/". cert is standard Base64 (no line breaks) of the
// certificate's PEM text. One row per key; saving again replaces it.
#include <QHash>
#include <QMutex>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <sqlite3.h>

class UserPrompts;

class CertsManager
{
public:
    // The prompts tell of a fatal database error.
    explicit CertsManager(UserPrompts &prompts) : mPrompts(prompts) {}
    ~CertsManager();
    CertsManager(const CertsManager &) = delete;
    CertsManager &operator=(const CertsManager &) = delete;

    // Opens certs.db in the data directory and loads every row; a file that
    // cannot be opened is fatal for the client. 0 or -1.
    int start(const QString &dataDir);

    void saveCertificate(const QUrl &url, const QSslCertificate &cert);
    // The certificate stored for the URL's server, or a null one. Safe from
    // any thread.
    QSslCertificate getCertificate(const QUrl &url) const;

    static QString keyForUrl(const QUrl &url);

private:
    UserPrompts &mPrompts;
    mutable QMutex mMutex;
    QHash<QString, QSslCertificate> mCerts;
    sqlite3 *mDb = nullptr;
};
