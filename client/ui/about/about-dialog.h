#pragma once
// The product's logo, brand and version in a frameless window. Builds that
// update themselves would offer a check for updates here; on this platform
// updates come with the distribution's packages, so the button stays hidden
// and nothing is ever downloaded or run from this dialog.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class TitleWidget;

class AboutDialog : public QDialog
{
    Q_OBJECT
public:
    // Asks whether a newer version is out (the button's action).
    using UpdateCheck = std::function<void()>;

    explicit AboutDialog(UpdateCheck checkForUpdates = {}, QWidget *parent = nullptr);

    QLabel *versionLabel() const { return mVersionText; }
    QPushButton *checkUpdatesButton() const { return mSubmitBtn; }
    QPushButton *okButton() const { return mOKBtn; }

    // Whether this build can update itself (never here).
    static bool autoUpdateAvailable() { return false; }

public slots:
    void checkUpdate();

private:
    void buildForm();

    TitleWidget *mTitle = nullptr;
    QLabel *mLogo = nullptr;
    QLabel *mVersionText = nullptr;
    QPushButton *mSubmitBtn = nullptr;
    QPushButton *mOKBtn = nullptr;
    QString mVersion;
    UpdateCheck mCheckForUpdates;
};
