#pragma once
// Every test process gets its own home, XDG folders and runtime directory,
// and runs the daemon from a copy under a name of its own, so that its
// daemons can be told from other tests' by name.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/private-home.h"

class LinkTestEnv : public PrivateHome
{
public:
    LinkTestEnv() : PrivateHome({"zelvora_config_CONF_DIR", "DROVIK_DATA_DIR"})
    {
        configDir = path(QStringLiteral("config"));
        dataDir = path(QStringLiteral("work/data"));
        worktreeDir = path(QStringLiteral("work"));
        // The applet's log set-up makes "logs" before the daemon starts.
        QDir().mkpath(configDir + QStringLiteral("/logs"));
        QDir().mkpath(dataDir);
    }

    QString configDir;
    QString dataDir;
    QString worktreeDir;
};
