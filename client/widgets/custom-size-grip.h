#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

// A 10 x 10 px grip that resizes its window from one corner (0 top left,
// 1 top right, 2 bottom left, 3 bottom right), never below a minimum size.
// The window places the grip in its corner.
class CustomSizeGrip : public QWidget
{
    Q_OBJECT
public:
    CustomSizeGrip(QWidget* window, int corner, int minWidth, int minHeight);
    ~CustomSizeGrip() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void resizeTo(const QSize& size, const QPoint& pos);

    QWidget* mWindow;
    int mCorner;
    int mMinWidth;
    int mMinHeight;
    bool mPressed = false;
    QPoint mPressPos;
    QPoint mWindowPos;
    QSize mWindowSize;
};
