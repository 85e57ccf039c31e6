#pragma once
// The uninstaller's question whether the account information goes too; on
// "Yes" a worker thread deletes the configuration and data directories,
// the ones found before the uninstall flow cleared the settings.
#include <QDialog>
#include <QThread>

#include "client/core/user-data-removal.h"

class Ui_UninstallHelperDialog;

class UninstallHelperDialog : public QDialog
{
    Q_OBJECT
public:
    UninstallHelperDialog(QWidget *parent, const UserDataFolders &folders);
    ~UninstallHelperDialog() override;

    bool loadQss(const QString &path);

public slots:
    void onYesClicked();
    void doExit();

private:
    Ui_UninstallHelperDialog *mUi;
    QString mStyleSheet;
    UserDataFolders mFolders;
};

class RemoveDrovikDataThread : public QThread
{
    Q_OBJECT
public:
    explicit RemoveDrovikDataThread(const UserDataFolders &folders) : mFolders(folders) {}

protected:
    void run() override;

private:
    const UserDataFolders mFolders;
};
