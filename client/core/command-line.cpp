#include "client/core/command-line.h"

#include <getopt.h>

#include "client/services/open-local-helper.h"
#include "client/core/running-client-commands.h"
#include "client/utils/process-utils.h"

namespace {

enum LongOnly { kShellSyncNow = 1000, kShellLockFile = 1001, kShellUnlockFile = 1002 };

const struct option kLongOptions[] = {
    {"config-dir", required_argument, nullptr, 'c'},
    {"data-dir", required_argument, nullptr, 'd'},
    {"stop", no_argument, nullptr, 'K'},
    {"delay", no_argument, nullptr, 'D'},
    {"remove-user-data", no_argument, nullptr, 'X'},
    {"open-local-file", required_argument, nullptr, 'f'},
    {"stdout", no_argument, nullptr, 'l'},
    {"ping", no_argument, nullptr, 'P'},
    {"shell-sync-now", required_argument, nullptr, kShellSyncNow},
    {"shell-lock-file", required_argument, nullptr, kShellLockFile},
    {"shell-unlock-file", required_argument, nullptr, kShellUnlockFile},
    {nullptr, 0, nullptr, 0},
};

constexpr int kDelayMsec = 1000;

CommandLineResult exitWith(int status)
{
    CommandLineResult result;
    result.exitNow = true;
    result.status = status;
    return result;
}

QString argText()
{
    return optarg ? QString::fromUtf8(optarg) : QString();
}

} // namespace

CommandLineResult parseCommandLine(int argc, char **argv)
{
    CommandLineResult result;
    optind = 0; // a fresh scan, also when called more than once
    int c;
    while ((c = getopt_long(argc, argv, "KDXPc:d:f:", kLongOptions, nullptr)) != -1) {
        switch (c) {
        case 'c': qputenv("zelvora_config_CONF_DIR", optarg); break;
        case 'd': qputenv("DROVIK_DATA_DIR", optarg); break;
        case 'l': qputenv("LOG_STDOUT", ""); break;
        case 'D': sleepMsec(kDelayMsec); break;
        case 'K': sendExitCommand(); return exitWith(0);
        case 'P': sendPingCommand(); return exitWith(0);
        case 'X': runUninstallFlow(); return exitWith(0);
        // A running client takes the link; else this process opens it once
        // it runs.
        case 'f':
            if (handOverLinkToRunningClient(QByteArray(optarg)))
                return exitWith(0);
            result.openFileUrl = QByteArray(optarg);
            break;
        case kShellSyncNow: return exitWith(runShellSyncNow(argText()) ? 0 : 1);
        case kShellLockFile: return exitWith(runShellLockCommand(argText(), true) ? 0 : 1);
        case kShellUnlockFile: return exitWith(runShellLockCommand(argText(), false) ? 0 : 1);
        default: return exitWith(1);
        }
    }
    return result;
}
