#pragma once
// What happens when the applet crashes: a small signal handler writes the
// crash lines to the standard error stream and a short crash note (signal,
// process, time, version) into the "crash-applet" folder of the
// configuration directory, then lets the signal take its default course,
// so core dumps stay the system's business. The entry point sets it up
// first thing, before the application object exists.
#include <QString>

class CrashHandler
{
public:
    static CrashHandler *instance();
    ~CrashHandler();

    // Creates dumpDir (with missing parents) and installs the handler.
    void initialize(const QString &dumpDir);
    // Installs the handler once per process; later calls do nothing.
    void install(const QString &dumpDir);
    bool installed() const;

    // The lines after a crash; returns succeeded.
    static bool crashDumpCallback(bool succeeded);

private:
    CrashHandler() = default;
};
