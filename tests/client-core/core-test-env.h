#pragma once
// Every test process gets its own home, XDG folders and runtime directory,
// so the applet's lock, settings, directories and daemon socket are its own.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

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
