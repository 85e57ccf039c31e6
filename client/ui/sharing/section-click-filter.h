#pragma once
// Makes a whole section widget clickable: a left-button press on the watched
// widget (or on a part of it that passes the press on, such as a label)
// emits widgetClicked. The press is never consumed.
#include <QObject>

class SectionClickFilter : public QObject
{
    Q_OBJECT
public:
    explicit SectionClickFilter(QObject *parent) : QObject(parent) {}
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void widgetClicked();
};
