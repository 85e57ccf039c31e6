#include "client/ui/wizard/wizard-page.h"

#include <QColor>
#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>

#include "client/core/applet.h"
#include "client/ui/library-setup/page-stack.h"
#include "client/ui/main-window/main-window.h"
#include "client/utils/scrollbar-style.h"
#include "client/utils/style/color-manager.h"

namespace {

MainWindow *mainWindow()
{
    return gApplet ? gApplet->mainWindow() : nullptr;
}

} // namespace

void pushWizardPage(QWidget *page, bool markStart)
{
    if (MainWindow *window = mainWindow())
        window->pushWizardWidget(page, markStart);
    else
        page->show();
}

void pushPage(QWidget *page)
{
    if (MainWindow *window = mainWindow())
        window->pushWidget(page);
    else
        page->show();
}

void finishPage(QDialog *page, int result)
{
    leavePageStack(page);
    page->done(result);
}

QWidget *pageParentWindow()
{
    return mainWindow();
}

void showWarning(const QString &text, QWidget *over)
{
    if (gApplet)
        gApplet->warningBox(text, over);
}

void showMessage(const QString &text, QWidget *over)
{
    if (gApplet)
        gApplet->messageBox(text, over);
}

QString openSectionStyleSheet()
{
    const ColorManager *colors = gApplet ? gApplet->colorManager() : nullptr;
    const QColor border(colors ? colors->getColor(BorderColor) : QString());
    return QStringLiteral("border-color: ") + (border.isValid() ? border.name() : QStringLiteral("#e4e4e4"));
}

QString doneSectionStyleSheet()
{
    return QStringLiteral("border-color: #42D75F");
}

void refreshScrollHandle(QScrollArea *area)
{
    applyScrollBarHandleStyle(area->verticalScrollBar());
}
