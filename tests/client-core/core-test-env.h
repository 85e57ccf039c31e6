#pragma once
// Every test process gets its own home, XDG folders and runtime directory,
// so the applet's lock, settings, directories and daemon socket are its own.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

class CoreTestEnv
{
public:
    CoreTestEnv()
    {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const QString path = mRoot.filePath(QString::fromLatin1(name).toLower());
            QDir().mkpath(path);
            qputenv(name, path.toUtf8());
        }
        // Short: socket paths have a length limit.
        QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", mRuntime.path().toUtf8());
        qputenv("ZELVORA_RUNTIME_DIR", mRuntime.path().toUtf8());
        for (const char *name : {"zelvora_config_CONF_DIR", "DROVIK_DATA_DIR", "ZELVORA_POST_RESTART_CLEANUP",
                                 "ZELVORA_MACHINE_REGISTRY"})
            qunsetenv(name);
    }

    QString home() const { return mRoot.filePath(QStringLiteral("home")); }
    QString path(const QString &name) const { return mRoot.filePath(name); }

    // A copy of the built daemon named zelvora-daemon-<pid>, so that a test
    // can count its own daemons by name.
    QString daemonCopy() const
    {
        const QString copy = mRoot.filePath(QStringLiteral("zelvora-daemon-%1").arg(QCoreApplication::applicationPid()));
        if (!QFile::exists(copy) && !QFile::copy(qEnvironmentVariable("ZELVORA_DAEMON_BINARY"), copy))
            return QString();
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return copy;
    }

    // The applet, with this test's daemon copy, or with the daemon program
    // given (an empty one: the applet's own choice, beside it).
    QProcess *applet(const QStringList &args) const { return applet(args, daemonCopy()); }
    QProcess *applet(const QStringList &args, const QString &daemon) const
    {
        auto *process = new QProcess;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (daemon.isEmpty())
            env.remove(QStringLiteral("ZELVORA_DAEMON_PATH"));
        else
            env.insert(QStringLiteral("ZELVORA_DAEMON_PATH"), daemon);
        process->setProcessEnvironment(env);
        process->start(qEnvironmentVariable("ZELVORA_APPLET_BINARY"), args);
        return process;
    }

private:
    QTemporaryDir mRoot;
    QTemporaryDir mRuntime{QStringLiteral("/tmp/zct-XXXXXX")};
};
