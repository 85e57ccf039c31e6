#pragma once
// Every test process gets its own home, XDG folders and runtime directory,
// so the applet's lock, settings, directories and daemon socket are its own;
// applets run as processes to their end, and the daemons running by name.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>

#include "client/utils/process-utils.h"
#include "tests/support/private-home.h"

class CoreTestEnv : public PrivateHome
{
public:
    CoreTestEnv()
        : PrivateHome({"zelvora_config_CONF_DIR", "DROVIK_DATA_DIR", "ZELVORA_POST_RESTART_CLEANUP",
                       "ZELVORA_MACHINE_REGISTRY"})
    {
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
};

// An applet run to its end: its exit status (-2: killed after the time
// given, -1: ended by a signal), its standard output and its standard error.
struct AppletRun {
    int status = -2;
    QByteArray out;
    QByteArray err;
};

inline AppletRun runApplet(const CoreTestEnv &env, const QStringList &args, int msec = 20000)
{
    std::unique_ptr<QProcess> process(env.applet(args));
    AppletRun run;
    if (!process->waitForFinished(msec)) {
        process->kill();
        process->waitForFinished();
        return run;
    }
    run.status = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    run.out = process->readAllStandardOutput();
    run.err = process->readAllStandardError();
    return run;
}

// The processes running the daemon program at this path (by its name).
inline QList<pid_t> daemonPids(const QString &daemon)
{
    QList<pid_t> pids;
    countProcessesByName(QFileInfo(daemon).fileName().toUtf8().constData(), &pids);
    return pids;
}
