#pragma once
// What the cloud file browser tests share, on top of the API tests' server,
// applet and helpers: a logged-in current account, libraries with files put
// in place through the admin API, the file cache over the temporary data
// folder, files of random bytes and their hashes, and waiting for tasks.
#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSignalSpy>

#include "api-test-env.h"
#include "client/filebrowser/data-manager.h"
#include "client/filebrowser/file-cache.h"
#include "client/filebrowser/file-network-task.h"
#include "client/filebrowser/file-server-task.h"

// Writes `size` pseudo-random bytes (the same for the same seed).
inline void writeRandomFile(const QString &path, qint64 size, quint32 seed = 1)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QRandomGenerator rng(seed);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0;) {
        const qint64 n = qMin<qint64>(left, block.size());
        rng.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        QCOMPARE(file.write(block.constData(), n), n);
        left -= n;
    }
}

inline void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

inline QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The finished flag of a task (false when it did not end in time).
inline bool waitFinished(QSignalSpy &spy, int msec = 60000)
{
    if (spy.isEmpty() && !spy.wait(msec))
        return false;
    return spy.first().first().toBool();
}

class FbFixture
{
public:
    explicit FbFixture(const QStringList &serverArgs = {})
        : server(serverArgs), applet(env)
    {
        FileServerTask::setRetryDelayForTests(200);
        token = server.login();
        account = Account(server.url, kUser, token);
        account.serverInfo.majorVersion = 11;
        applet.accounts()->setCurrentAccount(account);
        FileCache::instance()->start(env.dataDir);
        dm()->start();
    }
    ~FbFixture() { FileCache::instance()->close(); }

    DataManager *dm() const { return applet.applet->dataManager(); }

    QString newLibrary(const QString &name, const QString &owner = QString::fromLatin1(kUser))
    {
        return server.newLibrary(name, owner);
    }
    // Puts the local file's bytes at the library path; the new file id.
    QString putFile(const QString &repoId, const QString &path, const QString &local)
    {
        return server.admin("POST", "libraries/" + repoId + "/files", {{"path", path}, {"local", local}})
            .toObject()
            .value("id")
            .toString();
    }
    QString putText(const QString &repoId, const QString &path, const QByteArray &text)
    {
        const QString local = env.path("put-" + QString::number(++mPuts));
        writeText(local, text);
        return putFile(repoId, path, local);
    }
    QString head(const QString &repoId)
    {
        return server.admin("GET", "libraries/" + repoId).toObject().value("head").toString();
    }
    QList<QJsonObject> uploads()
    {
        QList<QJsonObject> out;
        for (const QJsonValue &v : server.admin("GET", "uploads").toObject().value("uploads").toArray())
            out << v.toObject();
        return out;
    }
    void clearUploads() { server.admin("DELETE", "uploads"); }
    // The library's listing of a folder as the server gives it.
    QJsonArray listing(const QString &repoId, const QString &folder)
    {
        QUrl url = server.url.resolved(QUrl("/api2/repos/" + repoId + "/dir/"));
        QUrlQuery query;
        query.addQueryItem("p", QString::fromLatin1(QUrl::toPercentEncoding(folder)));
        url.setQuery(query);
        return QJsonDocument::fromJson(server.call("GET", url, {}, {{"Authorization", ("Token " + token).toUtf8()}}))
            .array();
    }
    QJsonObject entry(const QString &repoId, const QString &folder, const QString &name)
    {
        for (const QJsonValue &v : listing(repoId, folder))
            if (v["name"].toString() == name)
                return v.toObject();
        return {};
    }

    ApiTestEnv env;
    TestServer server;
    TestApplet applet;
    QString token;
    Account account;

private:
    int mPuts = 0;
};
