/*
 * Resizes a window by dragging one of its corners. A left press either hands the whole drag to the
 * window system or records the pointer and the window's geometry. Each move then works out the new
 * geometry from that record, not from the previous move, and the size limits are applied last, in
 * one place.
 */
#include "client/widgets/custom-size-grip.h"

#include <QMouseEvent>
#include <QWindow>

#include "client/widgets/frameless.h"

CustomSizeGrip::CustomSizeGrip(QWidget* window, int corner, int minWidth, int minHeight)
    : QWidget(window), mWindow(window), mCorner(corner), mMinWidth(minWidth), mMinHeight(minHeight)
{
    setFixedSize(10, 10);
    // Corners 0 and 3 lie on one diagonal, 1 and 2 on the other.
    setCursor(corner == 0 || corner == 3 ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
}

CustomSizeGrip::~CustomSizeGrip() = default;

void CustomSizeGrip::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    static const Qt::Edges kEdges[] = {Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                                       Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge};
    // The range test guards the index into kEdges. mPressed stays false on this path, so move
    // events do nothing here; while the window has no native handle, the drag is done by hand.
    if (windowMovesBySystem() && mCorner >= 0 && mCorner <= 3 && mWindow->windowHandle()) {
        mWindow->windowHandle()->startSystemResize(kEdges[mCorner]);
        return;
    }
    mPressed = true;
    mPressPos = event->globalPosition().toPoint();
    mWindowPos = mWindow->pos();
    mWindowSize = mWindow->size();
}

void CustomSizeGrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        mPressed = false;
}

void CustomSizeGrip::mouseMoveEvent(QMouseEvent* event)
{
    if (!mPressed)
        return;
    // Global positions, because the grip moves along with the window.
    const QPoint d = event->globalPosition().toPoint() - mPressPos;
    const QPoint& p = mWindowPos;
    const QSize& s = mWindowSize;
    switch (mCorner) {
    // A 300 x 200 window at (100, 100) with d = (10, 5) becomes 290 x 195 at (110, 105): its right
    // and bottom edges stay at 400 and 300.
    case 0: resizeTo(QSize(s.width() - d.x(), s.height() - d.y()), p + d); break;
    case 1: resizeTo(QSize(s.width() + d.x(), s.height() - d.y()), QPoint(p.x(), p.y() + d.y())); break;
    case 2: resizeTo(QSize(s.width() - d.x(), s.height() + d.y()), QPoint(p.x() + d.x(), p.y())); break;
    case 3: resizeTo(QSize(s.width() + d.x(), s.height() + d.y()), p); break;
    default: break;
    }
}

// At a limit the opposite edge stays where it was at the press.
void CustomSizeGrip::resizeTo(const QSize& size, const QPoint& pos)
{
    // The window may need more than the grip was made with (its layout's
    // minimum): the opposite edge then stays at that limit.
    const int minWidth = qMax(mMinWidth, mWindow->minimumWidth());
    const int minHeight = qMax(mMinHeight, mWindow->minimumHeight());
    const bool widthFree = size.width() > minWidth;
    const bool heightFree = size.height() > minHeight;
    const bool top = mCorner == 0 || mCorner == 1;
    const bool left = mCorner == 0 || mCorner == 2;
    if (widthFree && heightFree) {
        mWindow->move(pos);
        mWindow->resize(size);
    } else if (widthFree) {
        // For that window and a minimum height of 150, a top grip stops at y = 100 + 200 - 150 =
        // 150, so the bottom stays at 300.
        const int y = top ? mWindowPos.y() + mWindowSize.height() - minHeight : mWindowPos.y();
        mWindow->move(pos.x(), y);
        mWindow->resize(size.width(), minHeight);
    } else if (heightFree) {
        const int x = left ? mWindowPos.x() + mWindowSize.width() - minWidth : mWindowPos.x();
        mWindow->move(x, pos.y());
        mWindow->resize(minWidth, size.height());
    }
}
