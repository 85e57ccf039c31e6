#pragma once

#include <QString>

class QPushButton;
class QWidget;

// Makes the widget a frameless window (Qt::Window | Qt::FramelessWindowHint
// only) masked to its current rectangle with 8 px rounded corners. The mask
// keeps the size of the moment: a window that changes size applies it again.
void applyRoundedWindowMask(QWidget* widget);
void setFixedHeightRounded(int height, QWidget* widget);
void growFixedHeight(int change, QWidget* widget);
// Centres on the primary screen's full geometry (its origin not added).
void centerOnPrimaryScreen(QWidget* widget);

// True where the window system moves and resizes windows itself (Wayland):
// there title bars and grips hand the drag to QWindow::startSystemMove/Resize.
bool windowMovesBySystem();

// The round 24 px close / maximise buttons of title bars and boxes, ringed
// while the keyboard holds their focus.
void styleRoundIconButton(QPushButton* button, const QString& iconResource);
void styleCloseButton(QPushButton* button);
