#pragma once
// "Server Connection Status": one row per server of the user's accounts,
// marked connected, disconnected or still being checked, rebuilt whenever
// the server status service reports a change.
#include <QDialog>
#include <QIcon>

class QListWidget;
class QPushButton;
class TitleWidget;

class ServerStatusDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ServerStatusDialog(QWidget *parent = nullptr);

    // The mark of a connected server (the panel's footer shows it when every
    // server is).
    static QIcon connectedIcon();

    QListWidget *list() const { return mList; }
    QPushButton *closeButton() const { return mClose; }

public slots:
    void refreshStatus();

private:
    QListWidget *mList;
    QPushButton *mClose;
};
