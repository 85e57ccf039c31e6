/*
 * Joins a tab bar it is given to a page stack of its own. A change in the bar switches the stack
 * and is then passed on as currentIndexChanged. Tabs and pages are matched by index alone, so they
 * must be added and removed in step.
 */
#include "client/widgets/tab-widget.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include "client/widgets/tab-bar.h"

DrovikTabWidget::DrovikTabWidget(QWidget* parent, DrovikTabBar* tabBar)
    : QWidget(parent), mLayout(new QVBoxLayout), mPane(new QWidget), mStack(new QStackedLayout),
      mTabBar(tabBar)
{
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);
    setLayout(mLayout);
    mPane->setObjectName(QStringLiteral("pane"));
    mStack->setContentsMargins(0, 0, 0, 0);
    mPane->setLayout(mStack);
    mLayout->addWidget(mPane);
    // Connected before the forwarding slot: Qt calls slots in connection order, so listeners find
    // the new page already current.
    connect(mTabBar, &QTabBar::currentChanged, mStack, &QStackedLayout::setCurrentIndex);
    connect(mTabBar, &QTabBar::currentChanged, this, &DrovikTabWidget::currentChanged);
}

DrovikTabWidget::~DrovikTabWidget() = default;

void DrovikTabWidget::addTab(QWidget* page, const QString& text, const QString& normalIcon,
                             const QString& selectedIcon)
{
    mTabBar->addTab(text, normalIcon, selectedIcon);
    mStack->addWidget(page);
}

void DrovikTabWidget::removeTab(int index, QWidget* page)
{
    mTabBar->removeTabIcons(index);
    mTabBar->removeTab(index);
    // This takes the page out of the stack without deleting it.
    mStack->removeWidget(page);
}

void DrovikTabWidget::adjustTabsWidth(int width)
{
    if (count() == 0)
        return;  // nothing to share the width among
    // Whole-number division: 405 px over 5 tabs gives 81 - 11 = 70 px each.
    setStyleSheet(QStringLiteral("QTabBar::tab { min-width: %1px;}").arg(width / count() - 11));
}

int DrovikTabWidget::currentIndex() const
{
    return mStack->currentIndex();
}

QWidget* DrovikTabWidget::currentWidget() const
{
    return mStack->currentWidget();
}

int DrovikTabWidget::count() const
{
    return mTabBar->count();
}

void DrovikTabWidget::setCurrentIndex(int index)
{
    // The stack goes first, so the bar's signal finds it already on the new page.
    mStack->setCurrentIndex(index);
    mTabBar->setCurrentIndex(index);
}

void DrovikTabWidget::currentChanged(int index)
{
    emit currentIndexChanged(index);
}
