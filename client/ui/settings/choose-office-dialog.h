#pragma once
// Asks, when an office document is opened from the cloud file browser,
// whether it opens in the integrated online office or in the office suite
// installed here, and can make the answer the default ("officeOpenMode"
// in group "Behavior": 0 ask, 1 online, 2 local). The caller shows it only
// while the mode is 0, runs it modally and reads choice() after acceptance.
// Its sheets follow a switch of the theme while it is open.
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QToolButton;
class SettingsManager;

class ChooseOfficeDialog : public QDialog
{
    Q_OBJECT
public:
    // settings: where the default action is read and saved (outlives the
    // dialog); without them it starts at "Ask" and saves nothing.
    ChooseOfficeDialog(const QString &filePath, SettingsManager *settings, QWidget *parent);
    ~ChooseOfficeDialog() override;

    // The modes' names, by mode: the settings window offers the same.
    static QStringList modeNames();

    // 0 no choice, 1 online office, 2 local office.
    int choice() const { return mChoice; }
    int defaultActionIndex() const;
    void saveDefaultAction();

private slots:
    void onClose();
    void onChooseOnline();
    void onChooseLocal();

private:
    void setUpDefaultActionBox();

    QString mFilePath;
    SettingsManager *mSettings;
    int mChoice = 0;
    QComboBox *mDefaultActionBox = nullptr;
};

// The icon of an office file by its lower-case suffix.
QString officeFileIconPath(const QString &suffix);
QToolButton *createOfficeChoiceButton(const QString &iconPath, const QString &text, QWidget *parent);
