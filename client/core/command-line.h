#pragma once
// The client's options. Directory and log options go into the environment
// (which the daemon inherits); the modes that only talk to a running client
// do their work here and end the process.
#include <QByteArray>

struct CommandLineResult {
    bool exitNow = false; // a command mode ran, or the options were wrong
    int status = 0;       // the process status when exitNow
    QByteArray openFileUrl; // a drovik://openfile link this process opens itself
};

CommandLineResult parseCommandLine(int argc, char **argv);
