#include "client/widgets/frameless.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QScreen>
#include <QWidget>

void applyRoundedWindowMask(QWidget* widget)
{
    widget->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), 8.0, 8.0, Qt::AbsoluteSize);
    widget->setMask(QRegion(path.toFillPolygon(QTransform()).toPolygon(), Qt::OddEvenFill));
}

void setFixedHeightRounded(int height, QWidget* widget)
{
    widget->setFixedHeight(height);
    applyRoundedWindowMask(widget);
}

void growFixedHeight(int change, QWidget* widget)
{
    setFixedHeightRounded(widget->height() + change, widget);
}

void centerOnPrimaryScreen(QWidget* widget)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    widget->move((screen.width() - widget->width()) / 2, (screen.height() - widget->height()) / 2);
}

QString roundIconButtonStyle(const QString& iconResource)
{
    return QStringLiteral("QPushButton { qproperty-icon: url(%1); background: transparent; "
                          "min-width: 24px; min-height: 24px; qproperty-iconSize: 12px; "
                          "border: 0; border-radius: 12px; }\n"
                          "QPushButton:hover { background: #dbdbdb; }\n"
                          "QPushButton:focus { border: 2px solid palette(window-text); }")
        .arg(iconResource);
}

QString closeButtonStyle()
{
    return roundIconButtonStyle(QStringLiteral(":/images/close.svg"));
}

bool windowMovesBySystem()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
