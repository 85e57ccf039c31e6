#pragma once
// Asks, when an office document is opened from the cloud file browser,
// whether it opens in the integrated online office or in the office suite
// installed here, and can make the answer the default ("officeOpenMode"
// in group "Behavior": 0 ask, 1 online, 2 local). The caller shows it only
// while the mode is 0, runs it modally and reads choice() after acceptance.
#include <QDialog>
#include <QString>

class QComboBox;
class QToolButton;

class ChooseOfficeDialog : public QDialog
{
    Q_OBJECT
public:
    ChooseOfficeDialog(const QString &filePath, QWidget *parent);
    ~ChooseOfficeDialog() override;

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
    int mChoice = 0;
    QComboBox *mDefaultActionBox = nullptr;
};

// The icon of an office file by its lower-case suffix.
QString officeFileIconPath(const QString &suffix);
QToolButton *createOfficeChoiceButton(const QString &iconPath, const QString &text, QWidget *parent);
