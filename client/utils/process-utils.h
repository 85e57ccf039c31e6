#pragma once
// Processes of the current user found by executable name, elevation, the
// per-user names of the local command channels, and small display and
// environment queries.
#include <QList>
#include <QRect>
#include <QString>

#include <sys/types.h>

// Names may carry ".exe" (as the callers write them); it is ignored, and
// the rest must equal the executable's base name, ignoring case. Only the
// current user's processes are considered; the calling process is never
// found, terminated or listed.

// A process handle (pidfd) of one matching process, or -1. Close it.
int findProcessByName(const char *name);
// 1 when a matching process runs, else 0.
int isProcessRunning(const char *name);
// Kills one matching process; 0, or -1 when none was found.
int killProcessByName(const char *name);
// Kills matching processes until none is left, waiting for each to end,
// for a bounded number of passes.
void killAllProcessesByName(const char *name);
// The number of matching processes, the calling one included; the ids of
// the others are appended to pids when given.
int countProcessesByName(const char *name, QList<pid_t> *pids = nullptr);

// Runs program with parameters (one argument, no shell) elevated through
// pkexec and waits for it; its exit code, or non-zero when it cannot be
// started. showMode is accepted for the callers and has no meaning here.
int runAsAdmin(const char *program, const char *parameters, int showMode);

// prefix + Base64 of the user's login name; the prefix alone when the name
// cannot be read.
QString getLocalPipeName(const char *prefix);

// The frameless window form is always available.
bool isAtLeastWindows10();
// True when the environment already sets Qt's scale factors; Qt 6 scales
// for the screen's DPI by itself, so nothing else is configured.
bool configureDpiScaling();
// True for "//host/..." paths and for paths on a network file system.
bool isNetworkPath(const QString &path);
// The geometry of that screen; a null rectangle when there is none.
QRect screenGeometry(int index);
void sleepMsec(int msec);
