#pragma once
// Small clickable widgets of the set-up pages' forms. A press is reported
// and then passed on, so a section panel further up still sees it.
#include <QLabel>
#include <QWidget>

class ClickableWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ClickableWidget(QWidget *parent = nullptr);
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

// A label that wraps at blanks, and anywhere in a word too long for a line
// (long folder names have no blanks), and reports presses.
class WrapLabel : public QLabel
{
    Q_OBJECT
public:
    explicit WrapLabel(QWidget *parent = nullptr);
signals:
    void clicked();
protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};
