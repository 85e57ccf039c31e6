// The applet's modal boxes and its one fatal-error path.
#include "client/core/applet.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QThread>
#include <cstdio>
#include <cstdlib>

#include "client/core/custom-input-dialog.h"
#include "client/ui/main-window/main-window.h"
#include "client/utils/brand.h"
#include "client/utils/interactive-display.h"
#include "client/utils/modal-exec.h"
#include "client/widgets/yes-no-box.h"
#include "client/widgets/yes-no-cancel-box.h"

namespace {

// The loop level counts nested event loops on the calling thread, so it is 0 until exec() has been
// entered. Without an application object there is no loop to ask about, hence the first test.
bool eventLoopRunning()
{
    return QCoreApplication::instance() && QThread::currentThread()->loopLevel() > 0;
}

// Without a parent a box belongs to the main window, once there is one.
QWidget *boxParent(QWidget *parent)
{
    if (parent)
        return parent;
    // The main window may itself be null early in start-up; the box is then a top-level window of
    // its own.
    return gApplet ? gApplet->mainWindow() : nullptr;
}

// The boxes over a caller's window are made with new: that window may close
// while its box is open, and takes the box along (modal-exec.h).
bool askYesNo(const QString &text, QWidget *parent, const QString &noText)
{
    auto *box = new YesNoBox(boxParent(parent), false, false);
    box->setText(text);
    // An empty text keeps the box's own label: yesOrNoBox() passes none, yesOrCancelBox() passes
    // "Cancel".
    if (!noText.isEmpty())
        box->setNoButtonText(noText);
    // A box that went away with its parent leaves no result, and value_or(false) turns that into a
    // No.
    return execOwned(box, [](YesNoBox &, int result) { return result == QMessageBox::Yes; }).value_or(false);
}

} // namespace

void DrovikApplet::messageBox(const QString &text, QWidget *parent)
{
    auto *box = new YesNoBox(boxParent(parent), true, true);
    box->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(50, 50));
    box->setText(text);
    box->setYesButtonText(tr("OK"));
    // There is nothing to choose, so the result is dropped. The box must not be touched after this
    // call, as it may be gone.
    execOwned(box);
}

void DrovikApplet::warningBox(const QString &text, QWidget *parent)
{
    auto *box = new QMessageBox(boxParent(parent));
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(brandName());
    box->setText(text);
    box->addButton(tr("OK"), QMessageBox::YesRole);
    box->setStyleSheet(QStringLiteral("QDialog {border: 0px;}"));
    // setStyleSheet() replaces the whole sheet, so the first rule is read back and joined to the
    // second.
    box->setStyleSheet(box->styleSheet() + QStringLiteral(" QDialogButtonBox { qproperty-centerButtons: true; }"));
    execOwned(box);
    // Logged once the box is closed, because execOwned() waits for the answer.
    qWarning("%s", qUtf8Printable(text));
    if (!parent && gApplet && gApplet->mainWindow())
        gApplet->mainWindow()->showWindow();
}

bool DrovikApplet::yesOrNoBox(const QString &text, QWidget *parent, bool)
{
    return askYesNo(text, parent, QString());
}

// Cancel is the No button under another label, so cancelling and losing the box both return false.
bool DrovikApplet::yesOrCancelBox(const QString &text, QWidget *parent, bool)
{
    return askYesNo(text, parent, tr("Cancel"));
}

int DrovikApplet::yesNoCancelBox(const QString &text, QWidget *parent, int)
{
    auto *box = new YesNoCancelBox(boxParent(parent));
    box->setText(text);
    // A box lost with its parent counts as 0, the same answer as a rejected one; other codes go to
    // the caller unchanged.
    const int result = execOwned(box, [](YesNoCancelBox &, int pressed) { return pressed; }).value_or(0);
    return result == QDialog::Rejected ? 0 : result;
}

bool DrovikApplet::detailedYesOrNoBox(const QString &text, const QString &detailedText, QWidget *parent,
                                      bool defaultVal)
{
    auto *box = new QMessageBox(QMessageBox::Question, brandName(), text, QMessageBox::Yes | QMessageBox::No,
                                boxParent(parent), Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->button(QMessageBox::Yes)->setText(tr("Yes"));
    box->button(QMessageBox::No)->setText(tr("No"));
    box->setDetailedText(detailedText);
    box->setDefaultButton(defaultVal ? QMessageBox::Yes : QMessageBox::No);
    box->setFocusPolicy(Qt::ClickFocus);
    // Keeps the box at least 400 pixels wide.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout()))
        grid->addItem(new QSpacerItem(400, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0,
                      1, grid->columnCount());
    // With standard buttons the result is the StandardButton value, so it can be compared with Yes
    // directly.
    return execOwned(box, [](QMessageBox &, int result) { return result == QMessageBox::Yes; }).value_or(false);
}

bool DrovikApplet::yesNoOrSettingsBox(const QString &text, const QString &informativeText)
{
    QMessageBox box(boxParent(nullptr));
    box.setIcon(QMessageBox::Question);
    box.setWindowTitle(brandName());
    box.setText(text);
    box.setInformativeText(informativeText);
    // Qt honours the removed close button once CustomizeWindowHint is set; the user is meant to
    // answer with one of the three buttons.
    box.setWindowFlags((box.windowFlags() & ~Qt::WindowCloseButtonHint) | Qt::CustomizeWindowHint);
    box.setFocusPolicy(Qt::ClickFocus);
    QPushButton *yes = box.addButton(tr("Yes"), QMessageBox::YesRole);
    QPushButton *no = box.addButton(tr("No"), QMessageBox::NoRole);
    // No and Settings share a role, so the answer is told by comparing button pointers below, not
    // by role or by exec()'s result.
    QPushButton *settings = box.addButton(tr("Settings"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.exec();
    // Choosing Settings opens that dialog and still returns false: the caller's question counts as
    // not agreed to.
    if (box.clickedButton() == settings)
        showSettingsDialog();
    return box.clickedButton() == yes;
}

QString DrovikApplet::getText(QWidget *, const QString &title, const QString &label, QLineEdit::EchoMode mode,
                              const QString &text, bool *ok, int, int)
{
    CustomInputDialog dialog(title, label, mode, text);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    // A cancelled dialog gives a null string. A caller that must tell this from an accepted empty
    // text has to pass ok.
    return accepted ? dialog.text() : QString();
}

void DrovikApplet::errorAndExit(const QString &text)
{
    // The first fatal error wins; later ones are dropped, as are those raised while the
    // application is being destroyed.
    if (mInExit || QCoreApplication::closingDown())
        return;
    mInExit = true;
    // An installed handler replaces both the box and the exit, but mInExit stays set, so start()
    // still stops at its next check.
    if (mFatalErrorHandler) {
        mFatalErrorHandler(text);
        return;
    }
    const bool looping = eventLoopRunning();
    if (haveInteractiveDisplay()) {
        warningBox(text);
    } else {
        qWarning("%s", qUtf8Printable(text));
        fprintf(stderr, "%s\n", qUtf8Printable(text));
    }
    // Before the event loop there is nothing to leave: end here rather than
    // let start-up go on with a broken set-up.
    if (!looping)
        std::exit(1);
    // This asks the event loop to end and then returns, so callers go on running and must leave by
    // themselves, as start() does by testing mInExit.
    QCoreApplication::exit(1);
}
