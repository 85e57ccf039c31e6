#pragma once
// The running daemons that belong to one data folder: the daemon takes it as
// "-d", and two daemons must never work on one folder. Daemons of other
// folders belong to other clients and are never touched.
#include <QList>
#include <QString>

#include <sys/types.h>

// The running processes of program's name whose "-d" names dataDir
// (compared canonically).
QList<pid_t> daemonsOfDataDir(const QString &program, const QString &dataDir);
// Kills the running processes of program's name whose "-d" names dataDir
// (compared canonically) and waits for each to end; the number killed.
int stopDaemonsOfDataDir(const QString &program, const QString &dataDir);
