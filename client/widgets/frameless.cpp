#include "client/widgets/frameless.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include "client/utils/style/theme.h"
#include "client/widgets/keyboard-focus-ring.h"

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

void styleRoundIconButton(QPushButton* button, const QString& iconResource)
{
    // The ring only for the keyboard's focus: a window that opens hands its
    // focus to its first button, often this one, and a ringed close button
    // would look unlike the same window opened another time.
    // The border is always there, only coloured by the ring: a ring that
    // added it would grow the button by its width.
    // The hover fill is the theme's, like the main window's header buttons.
    const QString sheet = QStringLiteral("QPushButton { qproperty-icon: url(%1); background: transparent; "
                                         "min-width: 20px; min-height: 20px; qproperty-iconSize: 12px; "
                                         "border: 2px solid transparent; border-radius: 12px; }\n"
                                         "QPushButton:hover { background: <BackgroundHoverColor>; }\n"
                                         "QPushButton[keyboardFocus=\"true\"] { border-color: palette(window-text); }")
                              .arg(iconResource);
    followTheme(button, [button, sheet] { button->setStyleSheet(themedStyleSheet(sheet)); });
    ringOnKeyboardFocus(button);
}

void styleCloseButton(QPushButton* button)
{
    styleRoundIconButton(button, QStringLiteral(":/images/close.svg"));
}

bool windowMovesBySystem()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
