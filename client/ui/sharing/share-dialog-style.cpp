/*
 * Gives the sharing windows their look from one style sheet in the resources, coloured for the
 * current theme. Widgets are tied to its rules through boolean properties, which
 * markShareDialogRoles sets once, while setDeleteLook switches one of them at run time.
 */
#include "client/ui/sharing/share-dialog-style.h"

#include <QComboBox>
#include <QFile>
#include <QListView>
#include <QPushButton>
#include <QStyle>

#include "client/ui/sharing/share-dialog-form.h"
#include "client/ui/sharing/sharing-resources.h"
#include "client/ui/ui-resources.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/widgets/widget-resources.h"

namespace {

// The sheet can select on such a property, as in [shareSection="true"].
void mark(QWidget *widget, const char *role)
{
    widget->setProperty(role, true);
}

} // namespace

QString sharingStyleSheet(const QString &ownSheet)
{
    ensureSharingResources();
    ensureWidgetResources();
    QFile file(QStringLiteral(":/sharing/share-dialog.css"));
    // Without the sharing sheet the window still keeps its own.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return ownSheet;
    const QString sheet = QString::fromUtf8(file.readAll());
    const ColorManager *colors = themeColorManager();
    // The window's own sheet goes first, so between equally specific rules the sharing sheet wins.
    return ownSheet + '\n' + (colors ? colors->applyColors(sheet) : ColorManager(0).applyColors(sheet));
}

void markShareDialogRoles(ShareDialogForm &f)
{
    ensureSharingResources();
    ensureUiResources(); // the open/closed section icons and the switches
    for (ShareFormSection *section : {&f.baseExt, &f.baseInt, &f.dul, &f.dl, &f.ul, &f.usl, &f.gsl, &f.il}) {
        mark(section->page, "shareSection");
        // Without this attribute a custom widget does not paint the background that a sheet gives
        // it.
        section->page->setAttribute(Qt::WA_StyledBackground);
        mark(section->textBtn, "sectionTitle");
        mark(section->iconBtn, "sectionIcon");
    }
    for (QPushButton *button : {f.mEXTreturn, f.mINTreturn})
        mark(button, "sectionTitle");
    for (QPushButton *button : {f.mEXTreturnicon, f.mINTreturnicon})
        mark(button, "sectionIcon");
    for (ShareFormLinkControls *c : {&f.dulControls, &f.dlControls, &f.ulControls}) {
        for (QPushButton *tool : {c->linkCopy, static_cast<QPushButton *>(c->qr)})
            mark(tool, "linkTool");
        mark(c->linkCopy, "copyButton");
        mark(c->generate, "actionButton");
    }
    for (QPushButton *tool : {f.mILIternalCopy, f.mILDesktopCopy, static_cast<QPushButton *>(f.mILQR)})
        mark(tool, "linkTool");
    for (QPushButton *copy : {f.mILIternalCopy, f.mILDesktopCopy})
        mark(copy, "copyButton");
    for (QPushButton *share : {f.mUSLShareBtn, f.mGSLShareBtn})
        mark(share, "actionButton");
}

void setDeleteLook(QPushButton *button, bool deleteLink)
{
    // A property that was never set reads as false, so a first call with false does nothing.
    if (button->property("deleteLink").toBool() == deleteLink)
        return;
    button->setProperty("deleteLink", deleteLink);
    // A changed property takes effect only when the style polishes anew.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void useFramelessPopup(QComboBox *box, bool withShadow)
{
    // The view is replaced before its window is looked up, because the flags below belong to the
    // popup that holds the view.
    box->setView(new QListView(box));
    QWidget *popup = box->view()->window();
    Qt::WindowFlags flags = Qt::Popup | Qt::FramelessWindowHint;
    if (!withShadow)
        flags |= Qt::NoDropShadowWindowHint;
    // This replaces the flags instead of adding to them, which is why Qt::Popup is listed again.
    popup->setWindowFlags(flags);
    popup->setAttribute(Qt::WA_TranslucentBackground);
}
