#pragma once
// The confirmation page of the set-up flows: the cloud directory, the local
// folder and one sentence on what will happen between them.
#include <QDialog>
#include <QPixmap>
#include <QStringList>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;
class ServerRepo;
class WrapLabel;

class Ui_wizard_summary
{
public:
    QVBoxLayout *verticalLayout;
    QWidget *container;
    QVBoxLayout *verticalLayout_2;
    QScrollArea *scrollArea;
    QWidget *mainContainer;
    QVBoxLayout *verticalLayout_3;
    QLabel *mTitle;
    QLabel *label;
    QSpacerItem *verticalSpacer_2;
    QWidget *mReposTab_dock;
    QGridLayout *gridLayout_2;
    QVBoxLayout *verticalLayout_5;
    QLabel *lCaption1;
    QWidget *Repo;
    QHBoxLayout *horizontalLayout_3;
    QLabel *lRepo2;
    QVBoxLayout *verticalLayout_4;
    WrapLabel *lFolderName2;
    QLabel *lFolderDescription;
    QWidget *backgroundImage;
    QGridLayout *gridLayout_4;
    QLabel *shareIcon;
    QLabel *mLogo2;
    QWidget *mAlertText_dock;
    QHBoxLayout *horizontalLayout_4;
    QVBoxLayout *verticalLayout_8;
    QLabel *mAlertText;
    QLabel *mLogo1;
    QWidget *mFolderName;
    QHBoxLayout *horizontalLayout_5;
    QVBoxLayout *verticalLayout_7;
    QLabel *lCaption2;
    QWidget *widget1;
    QHBoxLayout *horizontalLayout_2;
    QLabel *lRepo3;
    QGridLayout *gridLayout;
    QPushButton *mClearFolderBtn;
    QSpacerItem *horizontalSpacer_4;
    QLabel *lFolderPath;
    QSpacerItem *verticalSpacer;
    QHBoxLayout *horizontalLayout;
    QSpacerItem *horizontalSpacer;
    QPushButton *mRestartBtn;
    QSpacerItem *horizontalSpacer_2;
    QPushButton *mSubmitBtn;
    QSpacerItem *horizontalSpacer_3;

    void setupUi(QDialog *wizard_summary);
    void retranslateUi(QDialog *wizard_summary);
};

class wizard_summary : public QDialog
{
    Q_OBJECT
public:
    enum Kind { Download = 0, Upload = 1, Synchronize = 2 };

    // `repo` (may be null) chooses the share icon of the cloud directory.
    wizard_summary(QWidget *parent, QPixmap repoPicture, const QString &cloudName,
                   const QString &cloudDetail, const QString &localName, int kind,
                   const QString &localPath, const ServerRepo *repo);
    ~wizard_summary() override;

    // The share icon's resource name for a library ("" for none).
    static QString shareIconName(const ServerRepo *repo);
    // The sentence of the kind, names escaped for rich text.
    static QString sentence(int kind, const QString &localName, const QString &cloudName);
    // How a new library folder is named in the sentence: with the folder it
    // is made in ("SyncHere/Demo"), so the user sees where the files go.
    static QString newFolderName(const QString &path);
    // The arrow pictures above and below the sentence: down from the cloud
    // for a download, up to it for an upload, one of each for a sync.
    static QStringList arrowImages(int kind);

signals:
    void confirm();
public slots:
    void doSubmit();
protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
private:
    void leaveStack();
    void elideTexts();

    Ui_wizard_summary *ui;
    QString mLocalPath;
    QString mLocalName;
    QString mCloudName;
};
