#pragma once
// The uninstaller's question whether the account information goes too; on
// "Yes" a worker thread deletes the configuration and data directories.
#include <QDialog>
#include <QThread>

class Ui_UninstallHelperDialog;

class UninstallHelperDialog : public QDialog
{
    Q_OBJECT
public:
    explicit UninstallHelperDialog(QWidget *parent);
    ~UninstallHelperDialog() override;

    bool loadQss(const QString &path);

public slots:
    void onYesClicked();
    void doExit();

private:
    Ui_UninstallHelperDialog *mUi;
    QString mStyleSheet;
};

class RemoveDrovikDataThread : public QThread
{
    Q_OBJECT
protected:
    void run() override;
};
