#pragma once

#include <QPushButton>

// A push button that reports right-button presses as rightClicked (and does
// not go down for them).
class QRightClickButton : public QPushButton
{
    Q_OBJECT
public:
    explicit QRightClickButton(QWidget* parent = nullptr);

signals:
    void rightClicked();

public slots:
    void mousePressEvent(QMouseEvent* event) override;
};
