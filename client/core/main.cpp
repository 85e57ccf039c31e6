// zelvora-applet: the tray client. Reads the command line first, then either
// answers it, asks the running client, or prepares the process, takes the
// single-instance lock and runs the applet.
#include <QDir>
#include <QLockFile>
#include <QMessageBox>
#include <cstdio>

#include "client/core/applet.h"
#include "client/core/application-icon.h"
#include "client/core/command-line.h"
#include "client/services/configurator.h"
#include "client/services/language-manager.h"
#include "client/services/open-local-helper.h"
#include "client/core/post-restart-cleanup.h"
#include "client/core/quit-on-signal.h"
#include "client/core/running-client-commands.h"
#include "client/core/safe-application.h"
#include "client/core/single-instance.h"
#include "client/services/crash-handler.h"
#include "client/utils/brand.h"
#include "client/utils/config-dir.h"
#include "client/utils/interactive-display.h"
#include "client/utils/process-utils.h"
#include "client/utils/program-globals.h"
#include "client/utils/style/proxy-style.h"
#include "zelvora-build-config.h"
#include "zelvora-version.h"

namespace {

constexpr int kDelayedLockWaitMsec = 15000;
constexpr int kDelayMsec = 1000;

void setupHighDpiAttributes()
{
    // Qt 6 scales for the screen's DPI itself; this only honours the
    // environment's own scale settings.
    configureDpiScaling();
}

void setupApplicationNames()
{
    QCoreApplication::setOrganizationName(getBrand());
    QCoreApplication::setOrganizationDomain(QLatin1String(kOrganizationDomain));
    QCoreApplication::setApplicationName(QStringLiteral("%1 Client").arg(getBrand()));
}

// A second client that could reach no running one.
int refuseSecondInstance()
{
    const QString text = QObject::tr("%1 Client is already running").arg(brandName());
    fprintf(stderr, "%s\n", qUtf8Printable(text));
    if (haveInteractiveDisplay()) {
        QMessageBox box(QMessageBox::Warning, brandName(), text, QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::NoButton);
        box.exec();
    }
    return -1;
}

int runClient(const CommandLine &options, const QStringList &cleanupPaths)
{
    DrovikApplet applet;
    gApplet = &applet;
    quitOnTerminationSignals();
    applet.start();
    if (!cleanupPaths.isEmpty())
        schedulePostRestartCleanup(cleanupPaths, QDir::cleanPath(applet.configurator()->configDir()),
                                   QDir::cleanPath(applet.configurator()->drovikDir()));
    if (!options.openFileUrl.isEmpty())
        OpenLocalHelper::instance()->setPendingUrl(options.openFileUrl);
    return QCoreApplication::exec();
}

void setupGuiApplication()
{
    QApplication::setQuitOnLastWindowClosed(false);
    setupApplicationNames();
    // Ties windows and notifications to the installed desktop entry.
    QGuiApplication::setDesktopFileName(QStringLiteral(ZELVORA_APP_ID));
    LanguageManager::instance()->init();
    QApplication::setStyle(new DrovikProxyStyle);
    setApplicationWindowIcon();
}

// A mode that asks the running client needs no display; only the dialog of
// --remove-user-data does, and that mode says so itself when there is none.
int runCommandProcess(int argc, char **argv, const CommandLine &options)
{
    if (options.mode == CommandLine::RemoveUserData && displayConfigured()) {
        SafeQApplication app(argc, argv);
        setupGuiApplication();
        return runClientCommand(options);
    }
    QCoreApplication app(argc, argv);
    setupApplicationNames();
    return runClientCommand(options);
}

int refuseWithoutDisplay(const char *program)
{
    fprintf(stderr,
            "%s: no display to show the client on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
            "--ping, --stop and --help work without one.\n",
            program);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    const CommandLine options = parseCommandLine(argc, argv);
    switch (options.mode) {
    case CommandLine::UsageError: return kUsageStatus;
    case CommandLine::Help: fputs(commandLineHelp(argv[0]).constData(), stdout); return 0;
    case CommandLine::Version: printf("zelvora-applet %s\n", ZELVORA_VERSION); return 0;
    default: break;
    }
    applyEnvironmentOptions(options);
    if (options.delay)
        sleepMsec(kDelayMsec);
    if (options.mode != CommandLine::Run)
        return runCommandProcess(argc, argv, options);
    // A running client takes the link; else this process opens it once it
    // runs.
    if (!options.openFileUrl.isEmpty() && handOverLinkToRunningClient(options.openFileUrl))
        return 0;
    if (!displayConfigured())
        return refuseWithoutDisplay(argv[0]);

    const QString crashDir = QDir(stateDirFor(getConfigDir())).absoluteFilePath(QStringLiteral("crash-applet"));
    CrashHandler::instance()->initialize(crashDir);
    setupHighDpiAttributes();
    // The single sign-on web view shares the application's GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    SafeQApplication app(argc, argv);
    setupGuiApplication();
    const QStringList cleanupPaths = readPostRestartCleanupPaths();

    QLockFile lock(singleInstanceLockPath());
    if (lock.tryLock(options.delay ? kDelayedLockWaitMsec : 0))
        return runClient(options, cleanupPaths);

    if (forwardOpenFileUrl(options.firstArgument))
        return 0;
    if (activateRunningInstance()) {
        printf("Activated running instance of drovik client\n");
        return 0;
    }
    return refuseSecondInstance();
}
