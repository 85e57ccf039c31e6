#pragma once

#include <QWidget>

class DrovikTabBar;
class QStackedLayout;
class QVBoxLayout;

// Pairs a DrovikTabBar (placed by the owner) with a stack of pages and keeps
// both on the same index.
class DrovikTabWidget : public QWidget
{
    Q_OBJECT
public:
    DrovikTabWidget(QWidget* parent, DrovikTabBar* tabBar);
    ~DrovikTabWidget() override;

    void addTab(QWidget* page, const QString& text, const QString& normalIcon, const QString& selectedIcon);
    void removeTab(int index, QWidget* page);
    void adjustTabsWidth(int width);
    int currentIndex() const;
    QWidget* currentWidget() const;
    int count() const;
    void setCurrentIndex(int index);

signals:
    void currentIndexChanged(int index);

public slots:
    void currentChanged(int index);

private:
    QVBoxLayout* mLayout;
    QWidget* mPane;
    QStackedLayout* mStack;
    DrovikTabBar* mTabBar;
};
