#include "client/ui/library-setup/page-stack.h"

#include <QKeyEvent>

#include "client/core/applet.h"
#include "client/ui/main-window/main-window.h"

void leavePageStack(QWidget *page)
{
    if (gApplet && gApplet->mainWindow())
        gApplet->mainWindow()->popWidget(page);
}

bool isMainButtonKey(QKeyEvent *event)
{
    event->accept();
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}
