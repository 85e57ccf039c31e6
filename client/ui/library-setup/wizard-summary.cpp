/*
 * Shows what a set-up flow is about to do and waits for the user's consent. The constructor turns
 * the kind into arrows and a sentence through static helpers that need no page. The full names and
 * path are kept in members, because the labels hold shortened copies that are cut again when the
 * page is shown or resized. Both buttons leave the stack with the same result code; confirm()
 * alone means consent.
 */
#include "client/ui/library-setup/wizard-summary.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

#include "client/api/server-repo.h"
#include "client/ui/library-setup/clickable-widgets.h"
#include "client/ui/library-setup/page-stack.h"
#include "client/ui/share-badge.h"
#include "client/utils/scrollbar-style.h"
#include "client/utils/text-metrics.h"
#include "ui_wizard-summary.h"

namespace {

// A free function has no tr() of the class, so the context is named here; it must stay equal to
// the one in the translation files.
QString summaryText(const char *text)
{
    return QCoreApplication::translate("wizard_summary", text);
}

// Cuts to the label's width at this moment, so the call has to be repeated when the width changes.
// Pass the full text, not the label's own, which may already be cut.
void elideInto(QLabel *label, const QString &text)
{
    label->setText(elideText(text, label->font(), label->width()));
}

} // namespace

// No library object gives "share-own", as for a plain personal library. Personal subfolders and
// virtual libraries get no icon, nor does a group library with group id 0. A group library with
// permission "rw" shows "share-own", with "r" "share-group".
QString wizard_summary::shareIconName(const ServerRepo *repo)
{
    if (!repo)
        return "share-own";
    if (repo->isPersonalRepo())
        return (repo->isSubfolder() || repo->isVirtual) ? QString() : QStringLiteral("share-own");
    if (repo->isSharedRepo())
        return "share-me";
    if (repo->isGroupRepo()) {
        if (repo->groupId == 0)
            return QString();
        return repo->permission == QLatin1String("rw") ? QStringLiteral("share-own")
                                                        : QStringLiteral("share-group");
    }
    return QString();
}

QString wizard_summary::sentence(int kind, const QString &localName, const QString &cloudName)
{
    // Folder and library names are the user's and the server's: never markup.
    const QString local = localName.toHtmlEscaped();
    const QString cloud = cloudName.toHtmlEscaped();
    switch (kind) {
    case Download:
        // The library is %1 here but %2 in the other two sentences. Both names go into one arg()
        // call: chained calls would also replace a "%2" that stands in the first name.
        return summaryText("<p style=\"line-height: 1.3;\">Download library \"%1\" and create and "
                   "synchronize it as the local folder \"%2\"</p>")
            .arg(cloud, local);
    case Upload:
        return summaryText("<p style=\"line-height: 1.3;\">Upload local folder \"%1\" to the new library \"%2\"</p>")
            .arg(local, cloud);
    // An unknown kind reads as a synchronization, as it does in arrowImages().
    default:
        return summaryText("<p style=\"line-height: 1.3;\">Synchronize local folder \"%1\" with library "
                   "\"%2\"</p>")
            .arg(local, cloud);
    }
}

QString wizard_summary::newFolderName(const QString &path)
{
    // "/data/SyncHere/Demo/" gives "SyncHere/Demo", "/Demo" gives "Demo" and "/" an empty string.
    // cleanPath() also resolves ".." first, so the two last parts are real folder names.
    const QStringList parts = QDir::cleanPath(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.size() < 2 ? parts.value(0) : parts.mid(parts.size() - 2).join(QLatin1Char('/'));
}

// The order counts: the constructor puts the first picture under the library and the second above
// the local folder.
QStringList wizard_summary::arrowImages(int kind)
{
    const QString down = QStringLiteral(":/images/wizard/down-arrow.png");
    const QString up = QStringLiteral(":/images/wizard/up-arrow.png");
    switch (kind) {
    case Download: return {down, down};
    case Upload: return {up, up};
    default: return {down, up};
    }
}

wizard_summary::wizard_summary(QWidget *parent, QPixmap repoPicture, const QString &cloudName,
                               const QString &cloudDetail, const QString &localName, int kind,
                               const QString &localPath, const ServerRepo *repo)
    : QDialog(parent), ui(new Ui_wizard_summary), mLocalPath(localPath), mLocalName(localName),
      mCloudName(cloudName)
{
    ui->setupUi(this);
    const QStringList arrows = arrowImages(kind);
    // Without a primary screen the ratio falls back to 1.
    const qreal ratio = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    const QSize box(40, ui->mLogo1->maximumHeight());
    // mLogo2 sits under the library, mLogo1 above the local folder.
    for (auto [label, image] : {std::pair{ui->mLogo2, arrows.value(0)}, std::pair{ui->mLogo1, arrows.value(1)}}) {
        QPixmap pixmap(image);
        pixmap.setDevicePixelRatio(ratio);
        label->setPixmap(pixmap.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    ui->lRepo2->setPixmap(repoPicture);
    ui->lRepo3->setPixmap(QIcon(":/images/files_v2/folder.png").pixmap(40));

    // The tooltips carry the full texts that the labels may cut.
    ui->lFolderPath->setToolTip(localPath);
    ui->lFolderName2->setToolTip(cloudName);
    ui->lFolderDescription->setText(cloudDetail);
    ui->lLocalName->setToolTip(localPath);
    // The layout may not have its final widths yet; showEvent() and resizeEvent() cut again.
    elideTexts();
    ui->mAlertText->setText(sentence(kind, localName, cloudName));

    connect(ui->mRestartBtn, &QPushButton::clicked, this, &wizard_summary::leaveStack);
    connect(ui->mSubmitBtn, &QPushButton::clicked, this, &wizard_summary::doSubmit);

    // The library is read only during construction and no pointer to it is kept. The callback
    // holds the icon name by value and looks the badge path up on each run, so a changed theme can
    // give another picture.
    const QString icon = shareIconName(repo);
    if (!icon.isEmpty())
        followTheme(ui->shareIcon, [label = ui->shareIcon, icon] {
            label->setPixmap(QIcon(shareBadgePath(icon)).pixmap(20, 20));
        });
}

wizard_summary::~wizard_summary()
{
    delete ui;
}

void wizard_summary::elideTexts()
{
    elideInto(ui->lFolderName2, mCloudName);
    elideInto(ui->lLocalName, mLocalName);
    elideInto(ui->lFolderPath, mLocalPath);
}

void wizard_summary::leaveStack()
{
    // Leave the stack while the page is still in the main window: leavePageStack() finds the
    // window through the page.
    leavePageStack(this);
    done(100);
}

void wizard_summary::doSubmit()
{
    // A handler of confirm() may put the next page up, so this one goes first.
    leaveStack();
    emit confirm();
}

void wizard_summary::keyPressEvent(QKeyEvent *event)
{
    // The base handler is not called, as it would close the dialog on Escape.
    if (isMainButtonKey(event))
        doSubmit();
}

void wizard_summary::resizeEvent(QResizeEvent *event)
{
    // A wider page can show more of the names, so they are cut afresh from the members.
    elideTexts();
    applyScrollBarHandleStyle(ui->scrollArea->verticalScrollBar());
    QDialog::resizeEvent(event);
}

void wizard_summary::showEvent(QShowEvent *event)
{
    elideTexts();
    applyScrollBarHandleStyle(ui->scrollArea->verticalScrollBar());
    QDialog::showEvent(event);
}
