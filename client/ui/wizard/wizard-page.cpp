/*
 * Connects the wizard's pages to the main window's page stack, the message prompts and the theme
 * colours through one borrowed WindowServices pointer. The services are looked up at the time of
 * use, so a new or cleared set counts from the next call. Without a main window, pages show as
 * windows of their own, and without prompts, messages are skipped.
 */
#include "client/ui/wizard/wizard-page.h"

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QScrollArea>
#include <QScrollBar>

#include "client/ui/library-setup/page-stack.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/scrollbar-style.h"
#include "client/utils/style/color-manager.h"

namespace {

// Not owned: the caller must keep the object alive until it sets another one or null.
const WindowServices *gWizardServices = nullptr;

MainWindow *mainWindow()
{
    return wizardServices().window();
}

// The page on top takes the keyboard, so that Enter and Escape reach it.
void takeKeyboard(QWidget *page)
{
    // Focus already inside the page, such as in an input field, is kept. With no focus widget at
    // all the test is false and the page takes the focus.
    if (!page->isAncestorOf(QApplication::focusWidget()))
        page->setFocus(Qt::OtherFocusReason);
}

} // namespace

void setWizardServices(const WindowServices *services)
{
    gWizardServices = services;
}

const WindowServices &wizardServices()
{
    // One lasting empty set lets callers hold a reference and test single members for null.
    static const WindowServices none;
    return gWizardServices ? *gWizardServices : none;
}

void pushWizardPage(QWidget *page, bool markStart)
{
    if (MainWindow *window = mainWindow())
        window->pushWizardWidget(page, markStart);
    else
        page->show();
    takeKeyboard(page);
}

void pushPage(QWidget *page)
{
    if (MainWindow *window = mainWindow())
        window->pushWidget(page);
    else
        page->show();
    takeKeyboard(page);
}

void finishPage(QDialog *page, int result)
{
    // The page leaves the stack first because done() hides it and, with WA_DeleteOnClose,
    // schedules its deletion.
    leavePageStack(page);
    page->done(result);
}

QWidget *pageParentWindow()
{
    return mainWindow();
}

void showWarning(const QString &text, QWidget *over)
{
    if (WindowPrompts *prompts = wizardServices().prompts)
        prompts->warning(text, over);
}

void showMessage(const QString &text, QWidget *over)
{
    if (WindowPrompts *prompts = wizardServices().prompts)
        prompts->message(text, over);
}

QString openSectionStyleSheet()
{
    const ColorManager *colors = wizardServices().colors;
    // A name that QColor cannot parse gives an invalid colour, and the fixed grey is used.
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
