/*
 * Gives a popup menu its rounded shape from three parts that share mRadius: the style sheet's
 * border, a mask that cuts the window, and an antialiased outline painted on top. updateMask()
 * rebuilds the first two and has to run again when the radius, the size or the theme changes.
 */
#include "client/ui/menu/drov-menu.h"

#include <QBitmap>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include "client/utils/style/theme.h"

DrovMenu::DrovMenu(QWidget *parent) : QMenu(parent)
{
    initStyle();
}

DrovMenu::DrovMenu(const QString &title, QWidget *parent) : QMenu(title, parent)
{
    initStyle();
}

void DrovMenu::initStyle()
{
    mRadius = 18;
    setWindowFlags(windowFlags() | Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("DrovMenu"));
    // The outline is the theme's window border: a fixed black one vanished
    // against the dark theme's windows.
    followTheme(this, [this] { updateMask(); });
}

void DrovMenu::setRadius(int radius)
{
    mRadius = radius;
    updateMask();
}

void DrovMenu::updateMask()
{
    setStyleSheet(themedStyleSheet(
        QStringLiteral("QMenu { border: 1px solid <WindowBorderColor>; border-radius: %1px; }").arg(mRadius)));
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), mRadius, mRadius);
    QBitmap mask(size());
    // Pixels of color0 are cut from the window and those of color1 stay, so the mask starts with
    // everything cut.
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::color1);
    // The painter must let go of the bitmap before setMask() uses it.
    painter.end();
    setMask(mask);
}

bool DrovMenu::event(QEvent *event)
{
    if (event->type() == QEvent::Resize)
        updateMask();
    return QMenu::event(event);
}

void DrovMenu::paintEvent(QPaintEvent *event)
{
    QMenu::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(themeColor(WindowBorderColor, Qt::black), 1));
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), mRadius, mRadius);
    painter.drawPath(path);
}
