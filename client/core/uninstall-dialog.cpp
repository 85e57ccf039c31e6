/*
 * Asks one yes/no question and ends the event loop with status 0 whichever way it goes. "No" quits
 * at once; "Yes" disables both buttons, hands the folders to a worker thread and quits when that
 * thread finishes. The deletion runs off the GUI thread, so the window keeps painting meanwhile.
 */
#include "client/core/uninstall-dialog.h"

#include <QApplication>
#include <QFile>

#include "client/utils/brand.h"
#include "client/utils/process-utils.h"
#include "ui_uninstall-dialog.h"

UninstallHelperDialog::UninstallHelperDialog(QWidget *parent, const UserDataFolders &folders)
    : QDialog(parent), mUi(new Ui_UninstallHelperDialog), mFolders(folders)
{
    mUi->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral(":/images/zelvora_taskbar.png")));
    setWindowTitle(tr("Uninstall %1").arg(brandName()));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    mUi->mText->setText(tr("Do you want to remove the %1 account information?").arg(brandName()));
    // A qt.css in the working directory wins over the built-in one; the same goes for qt-win.css.
    if (!loadQss(QStringLiteral("qt.css")))
        loadQss(QStringLiteral(":/qt.css"));
    if (!loadQss(QStringLiteral("qt-win.css")))
        loadQss(QStringLiteral(":/qt-win.css"));
    const QRect screen = screenGeometry(0);
    if (!screen.isNull())
        move(screen.center() - rect().center());
    connect(mUi->mYesBtn, &QPushButton::clicked, this, &UninstallHelperDialog::onYesClicked);
    connect(mUi->mNoBtn, &QPushButton::clicked, this, &UninstallHelperDialog::doExit);
}

UninstallHelperDialog::~UninstallHelperDialog()
{
    delete mUi;
}

bool UninstallHelperDialog::loadQss(const QString &path)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // The sheets add up, because setStyleSheet replaces the application's whole sheet; on a tie
    // the later one wins.
    mStyleSheet += QLatin1Char('\n') + QString::fromUtf8(file.readAll());
    qApp->setStyleSheet(mStyleSheet);
    return true;
}

void UninstallHelperDialog::onYesClicked()
{
    // A second click would start a second removal of the same folders.
    mUi->mYesBtn->setEnabled(false);
    mUi->mNoBtn->setEnabled(false);
    mUi->mText->setText(tr("Removing account information..."));
    auto *thread = new RemoveDrovikDataThread(mFolders);
    // Connected before the start, so a run that ends at once still ends the loop.
    connect(thread, &QThread::finished, this, &UninstallHelperDialog::doExit);
    thread->start();
}

void UninstallHelperDialog::doExit()
{
    QCoreApplication::exit(0);
}

void RemoveDrovikDataThread::run()
{
    removeUserData(mFolders);
}
