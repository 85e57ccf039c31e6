#pragma once
// The application object: an exception thrown by an event handler is
// logged and the event counted as unhandled, instead of ending the client.
#include <QApplication>

class SafeQApplication : public QApplication
{
    Q_OBJECT
public:
    SafeQApplication(int &argc, char **argv) : QApplication(argc, argv) {}

    bool notify(QObject *receiver, QEvent *event) override;
};
