#pragma once

#include <QStringList>
#include <QTabBar>

class ColorManager;

// The main panel's row of five icon tabs: the middle one a large circle, the
// others rounded pills, the current one filled with the brand green. Keeps a
// normal and a selected icon file per tab, in tab order.
class DrovikTabBar : public QTabBar
{
    Q_OBJECT
public:
    explicit DrovikTabBar(QWidget* parent = nullptr);
    ~DrovikTabBar() override;

    void addTab(const QString& text, const QString& normalIcon, const QString& selectedIcon);
    void removeTabIcons(int index);
    void setTabHeight(int height);
    int tabHeight() const { return mTabHeight; }

    // Size of the drawn icon square: 57 px for the middle tab, 53 px for the
    // others at the reference tab height of 72.
    static qreal iconSize(int tab, int tabHeight);

    QStringList normalIcons;
    QStringList selectedIcons;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void paintBackground(QPainter& painter, const ColorManager& colors, const QPen& border);
    void paintMiddleTab(QPainter& painter, const ColorManager& colors, const QPen& border, QRect& r);
    void paintPillTab(QPainter& painter, const ColorManager& colors, int tab, QRect& r);
    void paintIcon(QPainter& painter, int tab, const QRect& r);
    void paintFocusRing(QPainter& painter, const ColorManager& colors);

    int mTabHeight = 80;
    // The focus ring shows while the keyboard brought or moved the focus.
    bool mKeyboardFocus = false;
};
