/*
 * Keeps a hash of accepted certificates in step with an SQLite table: start() fills the hash from
 * the table, saveCertificate() updates both, and getCertificate() reads the hash alone. All of
 * them rely on keyForUrl() for the key, so URLs that differ only in their path share one
 * certificate. One mutex guards the hash and the database handle.
 */
#include "client/services/certs-manager.h"

#include <QCoreApplication>
#include <QDir>

#include "client/api/private-database.h"
#include "client/utils/sqlite-utils.h"
#include "client/utils/user-prompts.h"

namespace {

bool loadRow(sqlite3_stmt *stmt, void *data)
{
    // A row with a null url, or whose text yields no certificate, is left out of the hash.
    auto *certs = static_cast<QHash<QString, QSslCertificate> *>(data);
    const auto *url = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0));
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1));
    const QByteArray pem = QByteArray::fromBase64(QByteArray(text ? text : ""));
    const QList<QSslCertificate> parsed = QSslCertificate::fromData(pem, QSsl::Pem);
    if (!url || parsed.isEmpty() || parsed.first().isNull())
        return true;
    certs->insert(QString::fromUtf8(url), parsed.first());
    return true;
}

} // namespace

CertsManager::~CertsManager()
{
    if (mDb)
        sqlite3_close(mDb);
}

int CertsManager::start(const QString &dataDir)
{
    const QString path = QDir(dataDir).filePath(QStringLiteral("certs.db"));
    QString error;
    sqlite3 *db = openPrivateDatabase(path, &error);
    if (!db) {
        qWarning("failed to open certs database %s: %s", qUtf8Printable(path), qUtf8Printable(error));
        mPrompts.fatal(QCoreApplication::translate("CertsManager", "failed to open certs database"));
        return -1;
    }
    sqliteExecSql(db, "CREATE TABLE IF NOT EXISTS Certs (url VARCHAR(255) PRIMARY KEY, cert TEXT)");
    QHash<QString, QSslCertificate> loaded;
    sqliteForeachSelectedRow(db, "SELECT url, cert FROM Certs", loadRow, &loaded);
    // The rows went into a local hash first, so the lock covers only the swap and readers never
    // meet a half-filled hash. A repeated start() closes the earlier handle here.
    QMutexLocker lock(&mMutex);
    if (mDb)
        sqlite3_close(mDb);
    mDb = db;
    mCerts = loaded;
    return 0;
}

QString CertsManager::keyForUrl(const QUrl &url)
{
    QUrl key;
    key.setScheme(url.scheme());
    key.setHost(url.host(QUrl::FullyDecoded), QUrl::DecodedMode);
    key.setPort(url.port(-1));
    return key.toString();
}

void CertsManager::saveCertificate(const QUrl &url, const QSslCertificate &cert)
{
    const QString key = keyForUrl(url);
    QMutexLocker lock(&mMutex);
    mCerts.insert(key, cert);
    if (!mDb)
        return;
    sqliteExecSql(mDb, "REPLACE INTO Certs VALUES (?, ?)",
                  {key, QString::fromLatin1(cert.toPem().toBase64())});
}

QSslCertificate CertsManager::getCertificate(const QUrl &url) const
{
    QMutexLocker lock(&mMutex);
    return mCerts.value(keyForUrl(url), QSslCertificate(QByteArray()));
}
