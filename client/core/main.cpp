// zelvora-applet: the tray client. Prepares the process, handles the
// command line, takes the single-instance lock and runs the applet.
#include <QDir>
#include <QFontDatabase>
#include <QLockFile>
#include <QMessageBox>
#include <cstdio>
#include <cstring>

#include "client/core/applet.h"
#include "client/core/command-line.h"
#include "client/core/configurator.h"
#include "client/core/language-manager.h"
#include "client/services/open-local-helper.h"
#include "client/core/post-restart-cleanup.h"
#include "client/core/program-globals.h"
#include "client/core/quit-on-signal.h"
#include "client/core/running-client-commands.h"
#include "client/core/safe-application.h"
#include "client/core/single-instance.h"
#include "client/services/crash-handler.h"
#include "client/utils/brand.h"
#include "client/utils/config-dir.h"
#include "client/utils/interactive-display.h"
#include "client/utils/process-utils.h"
#include "client/utils/style/icon-font.h"
#include "client/utils/style/proxy-style.h"
#include "zelvora-version.h"

namespace {

constexpr int kDelayedLockWaitMsec = 15000;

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

void setupFonts(QApplication *app)
{
    static const char *const kFonts[] = {
        "Bold", "BoldItalic", "Italic", "Light", "LightItalic", "Medium", "MediumItalic", "Regular", "SemiBold",
        "SemiBoldItalic",
    };
    for (const char *face : kFonts)
        QFontDatabase::addApplicationFont(QStringLiteral(":/res/fonts/EuclidSquare-%1.ttf").arg(QLatin1String(face)));
    QFont font(QStringLiteral("Euclid Square"));
    font.setPixelSize(12);
    font.setWeight(QFont::Medium);
    QApplication::setFont(font);
    app->setFont(font);
}

// A second client that could reach no running one.
int refuseSecondInstance()
{
    const QString text = QObject::tr("%1 Client is already running").arg(getBrand());
    fprintf(stderr, "%s\n", qUtf8Printable(text));
    if (haveInteractiveDisplay()) {
        QMessageBox box(QMessageBox::Warning, getBrand(), text, QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::NoButton);
        box.exec();
    }
    return -1;
}

int runClient(const CommandLineResult &options, const QStringList &cleanupPaths)
{
    DrovikApplet applet;
    gApplet = &applet;
    gAwesome = new IconFont(qApp);
    gAwesome->initFontAwesome();
    setupFonts(qApp);
    quitOnTerminationSignals();
    applet.start();
    if (!cleanupPaths.isEmpty())
        schedulePostRestartCleanup(cleanupPaths, QDir::cleanPath(applet.configurator()->configDir()),
                                   QDir::cleanPath(applet.configurator()->drovikDir()));
    if (!options.openFileUrl.isEmpty())
        OpenLocalHelper::instance()->setPendingUrl(options.openFileUrl);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("zelvora-applet %s (Qt %s)\n", ZELVORA_VERSION, qVersion());
        return 0;
    }
    CrashHandler::instance()->initialize(QDir(getConfigDir()).absoluteFilePath(QStringLiteral("crash-applet")));
    setupHighDpiAttributes();
    // The single sign-on web view shares the application's GL contexts.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    SafeQApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    setupApplicationNames();
    LanguageManager::instance()->init();
    QApplication::setStyle(new DrovikProxyStyle);

    const CommandLineResult options = parseCommandLine(argc, argv);
    if (options.exitNow)
        return options.status;
    const QStringList cleanupPaths = readPostRestartCleanupPaths();

    QLockFile lock(singleInstanceLockPath());
    if (lock.tryLock(hasDelayOption(argc, argv) ? kDelayedLockWaitMsec : 0))
        return runClient(options, cleanupPaths);

    if (forwardOpenFileUrl(argc, argv))
        return 0;
    if (activateRunningInstance()) {
        printf("Activated running instance of drovik client\n");
        return 0;
    }
    return refuseSecondInstance();
}
