#pragma once
// The settings window: basic, advanced, language and network pages beside
// a column of page buttons. One instance lives as long as the applet and is
// shown without modality; every showing reloads the controls from the
// settings, OK writes them (settings-apply.cpp) and moves the configuration
// and data directories when another folder was chosen
// (settings-dialog-migrate.cpp).
#include <QDialog>
#include <QStringList>

#include "ui_settings-dialog.h"

class CustomSizeGrip;
class QCloseEvent;
class QResizeEvent;
class QShowEvent;
struct WindowServices;

class SettingsDialog : public QDialog, public Ui::SettingsDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(const WindowServices &services, QWidget *parent = nullptr);

    // Show, raise and activate: how the tray and the account view open it.
    void showDialog();

    static QStringList languageDisplayNames();

    // Applying (settings-apply.cpp). updateSettings is true when the
    // language changed, which takes a restart.
    bool updateSettings();
    bool updateProxySettings();
    bool validateProxySettings();

    // Folders (settings-apply.cpp and settings-dialog-migrate.cpp).
    QString currentConfigLocation() const;
    QString currentDownloadDir() const;
    QString chosenDownloadDir() const;
    QString targetConfigLocation() const;
    QString newConfigDirPath(const QString &location) const;
    QString newDataDirPath(const QString &location) const;
    bool validateConfigDirChange(QString *location, QString *newConfigDir, QString *newDataDir);
    bool migrateConfigDir();

public slots:
    void autoStartChanged(int state);
    void hideDockIconChanged(int state);
    void notifyChanged(int state);
    void downloadChanged(int value);
    void uploadChanged(int value);
    void onOkBtnClicked();
    void onBrowseConfigDirClicked();
    void onBrowseDefaultDownloadDirClicked();
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void proxyRequirePasswordChanged(int state);
    void showHideControlsBasedOnCurrentProxyType(int type);
    void onBasicButtClicked();
    void onAdvancedButtClicked();
    void onLanguageButtClicked();
    void onNetworkButtClicked();
    // The line on the basic page that says passwords are kept unencrypted
    // (no keyring answered).
    void showUnencryptedSecretsNotice();

private slots:
    void onDisableVerifyCertClicked(bool checked);
    void applyTheme();

private:
    void setUpComboBoxes();
    void wrapPagesInScrollAreas();
    void fitMinimumSize();
    void refreshPageButtons();
    void showPage(int index);
    void loadControls();
    void loadProxyControls();
    void reportRefused(const QStringList &labels);
    bool moveDirectoriesAndRestart(const QString &newConfigDir, const QString &newDataDir);

    const WindowServices &mServices;

    CustomSizeGrip *mTopLeftGrip = nullptr;
    CustomSizeGrip *mTopRightGrip = nullptr;
    CustomSizeGrip *mBottomLeftGrip = nullptr;
    CustomSizeGrip *mBottomRightGrip = nullptr;
};
