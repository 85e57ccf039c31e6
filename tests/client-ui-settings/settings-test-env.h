#pragma once
// What the settings tests share: a home, XDG folders and runtime directory
// of their own, an applet with its own configuration and data folders
// started on a copy of the real daemon, the answering of modal boxes, and
// file access as an ordinary user sees it when the tests run as root.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QQueue>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "client/core/applet.h"
#include "client/services/configurator.h"
#include "client/widgets/yes-no-box.h"
#include "tests/support/private-home.h"

class SettingsTestEnv : public PrivateHome
{
public:
    SettingsTestEnv() : PrivateHome({"zelvora_config_CONF_DIR", "DROVIK_DATA_DIR", "ZELVORA_POST_RESTART_CLEANUP"})
    {
        QCoreApplication::setOrganizationName(QStringLiteral("zelvora"));
        QCoreApplication::setApplicationName(QStringLiteral("zelvora Client"));
    }
};

// Root passes every permission check; for as long as this lives the
// process sees file permissions as an ordinary user does.
class OrdinaryFileAccess
{
public:
    OrdinaryFileAccess() { setOverrides(false); }
    ~OrdinaryFileAccess() { setOverrides(true); }

private:
    static void setOverrides(bool on)
    {
        if (geteuid() != 0)
            return;
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        if (syscall(SYS_capget, &header, data) != 0)
            return;
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            if (on)
                data[cap / 32].effective |= data[cap / 32].permitted & (1u << (cap % 32));
            else
                data[cap / 32].effective &= ~(1u << (cap % 32));
        }
        syscall(SYS_capset, &header, data);
    }
};

// Answers the applet's modal boxes as they come: question boxes with the
// queued answers (yes when none is queued), message boxes with their
// first button. Every text is kept.
class BoxAnswerer : public QObject
{
public:
    BoxAnswerer()
    {
        connect(&mTimer, &QTimer::timeout, this, &BoxAnswerer::poll);
        mTimer.start(10);
    }
    void queue(bool yes) { mAnswers.enqueue(yes); }
    QStringList texts;
    QStringList questions;
    QStringList warnings;

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            texts << box->text();
            warnings << box->text();
            box->buttons().first()->click();
        } else if (auto *question = qobject_cast<YesNoBox *>(modal)) {
            const QString text = question->findChild<QLabel *>(QStringLiteral("label"))->text();
            texts << text;
            questions << text;
            const bool yes = mAnswers.isEmpty() || mAnswers.dequeue();
            question->findChild<QPushButton *>(yes ? QStringLiteral("mOkBtn") : QStringLiteral("no_btn"))->click();
        }
    }

    QTimer mTimer;
    QQueue<bool> mAnswers;
};

// An applet started on its own configuration and data folders, with the
// real daemon; restarts and fatal errors are recorded, not acted on.
class StartedApplet
{
public:
    StartedApplet(const SettingsTestEnv &env, const QString &configDir, const QString &dataDir)
        : configDir(configDir), dataDir(dataDir)
    {
        qputenv("ZELVORA_DAEMON_PATH", env.daemonCopy().toUtf8());
        qputenv("zelvora_config_CONF_DIR", configDir.toUtf8());
        qunsetenv("DROVIK_DATA_DIR");
        applet = new DrovikApplet;
        gApplet = applet;
        applet->setFatalErrorHandler([this](const QString &text) { fatalTexts << text; });
        applet->setRestartHandler([this](const QStringList &args) { restarts << args; });
        const QString data = dataDir;
        applet->configurator()->setDataDirChooser([data] { return QDir().mkpath(data) ? data : QString(); });
        applet->start();
    }
    ~StartedApplet()
    {
        delete applet;
        gApplet = nullptr;
    }
    bool waitStarted() { return QTest::qWaitFor([this] { return applet->started(); }, 30000); }

    DrovikApplet *applet = nullptr;
    QString configDir;
    QString dataDir;
    QStringList fatalTexts;
    QList<QStringList> restarts;
};
