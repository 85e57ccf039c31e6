#include "client/ui/library-setup/page-stack.h"

#include <QKeyEvent>

#include "client/ui/main-window/main-window.h"

void leavePageStack(QWidget *page)
{
    // A page on the stack is a child of the main window.
    if (auto *window = qobject_cast<MainWindow *>(page ? page->window() : nullptr))
        window->popWidget(page);
}

bool isMainButtonKey(QKeyEvent *event)
{
    event->accept();
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
