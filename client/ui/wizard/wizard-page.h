#pragma once
// What every page of the set-up wizard shares: it lives on the main window's
// page stack, finishes with one result code, shows its warnings over itself
// and keeps its scroll bar's handle in step with the theme.
#include <QString>

class QDialog;
class QScrollArea;
class QWidget;
struct WindowServices;

// What the wizard's pages use of the application. The account view, the
// libraries tab and the cloud file browser all make its pages, so the applet
// hands it to the family once when it is made, and null (empty services)
// when it goes; a test hands in its own.
void setWizardServices(const WindowServices *services);
const WindowServices &wizardServices();

// The result every page of the main window's stack finishes with.
constexpr int kPageResult = 100;

// Puts the page on top of the main window's stack; with `markStart` the
// stack remembers where the wizard began, so closing the flow returns there.
// Without a main window (before the daemon is up) the page shows as a
// window of its own.
void pushWizardPage(QWidget *page, bool markStart);
// The same without touching the wizard's start mark.
void pushPage(QWidget *page);
// Takes the page off the stack, then finishes it with the result.
void finishPage(QDialog *page, int result);
// The main window, the natural parent of the pages (null before it exists).
QWidget *pageParentWindow();

void showWarning(const QString &text, QWidget *over);
void showMessage(const QString &text, QWidget *over);

// The frame of an open section: the theme's border colour.
QString openSectionStyleSheet();
// The frame of a section whose choice is made.
QString doneSectionStyleSheet();

// The vertical scroll bar's handle: visible only when there is something to
// scroll, in the theme's colours.
void refreshScrollHandle(QScrollArea *area);
