#pragma once
// Every test process gets its own home, XDG folders and runtime directory,
// and runs the daemon from a copy under a name of its own, so that its
// daemons can be told from other tests' by name.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

class LinkTestEnv
{
public:
    LinkTestEnv()
    {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString path = mRoot.filePath(QString::fromLatin1(name).toLower());
            QDir().mkpath(path);
            qputenv(name, path.toUtf8());
        }
        // Short: socket paths have a length limit.
        qputenv("ZELVORA_RUNTIME_DIR", mRuntime.path().toUtf8());
        qunsetenv("zelvora_config_CONF_DIR");
        qunsetenv("DROVIK_DATA_DIR");
        configDir = mRoot.filePath("config");
        dataDir = mRoot.filePath("work/data");
        worktreeDir = mRoot.filePath("work");
        // The applet's log set-up makes "logs" before the daemon starts.
        QDir().mkpath(configDir + QStringLiteral("/logs"));
        QDir().mkpath(dataDir);
    }

    // A copy of the built daemon named zelvora-daemon-<pid>; empty when the
    // build gave no daemon.
    QString daemonCopy()
    {
        const QString source = qEnvironmentVariable("ZELVORA_DAEMON_BINARY");
        const QString copy = mRoot.filePath(
            QStringLiteral("zelvora-daemon-%1").arg(QCoreApplication::applicationPid()));
        if (!QFile::exists(copy) && !QFile::copy(source, copy))
            return QString();
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return copy;
    }

    QString path(const QString &name) const { return mRoot.filePath(name); }

    QString configDir;
    QString dataDir;
    QString worktreeDir;

private:
    QTemporaryDir mRoot;
    QTemporaryDir mRuntime{QStringLiteral("/tmp/zvl-XXXXXX")};
};
