#pragma once
// The form of the wizard's main page: "What do you want to do?" over three
// option panels (upload, download, synchronise), each with a radio button,
// a title, an info button, a fold box, a description and a "Select" button,
// with Back and Cancel below them.
#include <QDialog>

class ClickableWidget;
class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;
class WrapLabel;

class Ui_Wizard_main_page
{
public:
    QVBoxLayout *verticalLayout;
    QWidget *container;
    QVBoxLayout *verticalLayout_3;
    QScrollArea *scrollArea;
    QWidget *mainContainer;
    QVBoxLayout *verticalLayout_4;
    QVBoxLayout *verticalLayout_2;
    QLabel *mTitle;
    QGridLayout *gridLayout;
    // Upload panel.
    QWidget *UploadArea;
    QVBoxLayout *verticalLayout_5;
    ClickableWidget *mClickableWidget_1;
    QVBoxLayout *verticalLayout_8;
    QWidget *widget;
    QHBoxLayout *horizontalLayout_3;
    QRadioButton *mUpload;
    WrapLabel *lUpload;
    QPushButton *lIUpload;
    QCheckBox *mUploadHide;
    QLabel *UText;
    QWidget *horizontalLayout_1;
    QHBoxLayout *horizontalLayout_6;
    QPushButton *mSubmitBtn_1;
    // Synchronise panel.
    QWidget *SyncArea;
    QVBoxLayout *verticalLayout_7;
    ClickableWidget *mClickableWidget_3;
    QVBoxLayout *verticalLayout_10;
    QWidget *widget_3;
    QHBoxLayout *horizontalLayout_4;
    QRadioButton *mSynchro;
    WrapLabel *lSynchro;
    QPushButton *lISynchro;
    QCheckBox *mSyncHide;
    QLabel *SText;
    QWidget *horizontalLayout_8;
    QHBoxLayout *horizontalLayout_5;
    QPushButton *mSubmitBtn_4;
    QRadioButton *noCheck;
    // Download panel.
    QWidget *DownloadArea;
    QVBoxLayout *verticalLayout_6;
    ClickableWidget *mClickableWidget_2;
    QVBoxLayout *verticalLayout_9;
    QWidget *widget_2;
    QHBoxLayout *horizontalLayout;
    QRadioButton *mDownload;
    WrapLabel *lDownload;
    QPushButton *lIDownload;
    QCheckBox *mDownloadHide;
    QLabel *DText;
    QWidget *horizontalLayout_7;
    QHBoxLayout *horizontalLayout_2;
    QPushButton *mSubmitBtn_2;
    QSpacerItem *verticalSpacer;
    QButtonGroup *buttonGroup;
    // Below the options, outside the scroll area: Back (only when the page
    // came from the start page) and Cancel.
    QHBoxLayout *leaveRow;
    QPushButton *mCacnelBtn;
    QPushButton *mCancelBtn;

    void setupUi(QDialog *Wizard_main_page);
    void retranslateUi(QDialog *Wizard_main_page);

private:
    struct Panel {
        QWidget *area;
        QVBoxLayout *areaLayout;
        ClickableWidget *clickable;
        QVBoxLayout *column;
        QWidget *header;
        QHBoxLayout *headerRow;
        QRadioButton *radio;
        WrapLabel *title;
        QPushButton *info;
        QCheckBox *fold;
        QLabel *description;
        QWidget *buttonRow;
        QHBoxLayout *buttonRowLayout;
        QPushButton *select;
    };
    struct PanelNames {
        const char *area, *areaLayout, *clickable, *column, *header, *headerRow, *radio, *title, *info,
            *fold, *description, *buttonRow, *buttonRowLayout, *select;
    };
    Panel makePanel(QDialog *page, const PanelNames &names);
};

namespace Ui {
class Wizard_main_page : public Ui_Wizard_main_page {};
} // namespace Ui
