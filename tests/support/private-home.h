#pragma once
// A test process's own home, XDG folders and runtime directory, so that the
// applet's lock, settings, sockets and daemon are the test's and never the
// user's; and a copy of the built daemon under a name of its own, so that a
// test can tell its daemons from other tests' by name.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <initializer_list>

class PrivateHome
{
public:
    // `unset`: variables of the caller's environment that would point the
    // code under test at other folders.
    explicit PrivateHome(std::initializer_list<const char *> unset = {})
    {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            const QString dir = path(QString::fromLatin1(name).toLower());
            QDir().mkpath(dir);
            qputenv(name, dir.toUtf8());
        }
        QFile::setPermissions(mRuntime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", mRuntime.path().toUtf8());
        qputenv("ZELVORA_RUNTIME_DIR", mRuntime.path().toUtf8());
        for (const char *name : unset)
            qunsetenv(name);
    }
    PrivateHome(const PrivateHome &) = delete;
    PrivateHome &operator=(const PrivateHome &) = delete;

    QString path(const QString &name) const { return mRoot.filePath(name); }
    QString home() const { return path(QStringLiteral("home")); }
    QString runtimeDir() const { return mRuntime.path(); }
    // The program's default folders in this home's XDG folders.
    QString xdgConfigDir() const { return path(QStringLiteral("xdg_config_home/zelvora")); }
    QString xdgDataDir() const { return path(QStringLiteral("xdg_data_home/zelvora")); }
    QString xdgLogsDir() const { return path(QStringLiteral("xdg_state_home/zelvora/logs")); }

    // zelvora-daemon-<pid>, copied once; empty when the build gave no daemon.
    QString daemonCopy() const
    {
        const QString copy = path(QStringLiteral("zelvora-daemon-%1").arg(QCoreApplication::applicationPid()));
        if (!QFile::exists(copy) && !QFile::copy(qEnvironmentVariable("ZELVORA_DAEMON_BINARY"), copy))
            return QString();
        QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return copy;
    }

private:
    QTemporaryDir mRoot;
    // Short: socket paths have a length limit.
    QTemporaryDir mRuntime{QStringLiteral("/tmp/zth-XXXXXX")};
};
