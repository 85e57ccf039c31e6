/*
 * Sets the page stack edge to edge in the tab and turns show and hide events into the subclass's
 * startRefresh and stopRefresh, each called before QWidget's own handler.
 */
#include "client/ui/tabs/tab-view.h"

#include <QStackedWidget>
#include <QVBoxLayout>

TabView::TabView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mStack = new QStackedWidget(this);
    layout->addWidget(mStack);
}

void TabView::showEvent(QShowEvent *event)
{
    startRefresh();
    QWidget::showEvent(event);
}

void TabView::hideEvent(QHideEvent *event)
{
    stopRefresh();
    QWidget::hideEvent(event);
}
