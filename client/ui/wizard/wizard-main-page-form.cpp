/*
 * Builds the wizard's start page: three option panels in a scroll area, with a row for Back and
 * Cancel beneath it. setupUi() creates the frame, has makePanel() build each panel, copies the
 * returned pointers into the form's own members, and then calls retranslateUi() for the words. The
 * order counts: mainContainer must exist before the first panel, and the upload panel must come
 * first because the shared button group is made with it.
 */
#include "client/ui/wizard/wizard-main-page-form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include "client/ui/library-setup/clickable-widgets.h"
#include "client/widgets/control-name.h"

// Builds one panel and returns plain pointers to its parts. The Qt parents own the widgets, so the
// returned struct can be dropped once its pointers are copied. The panel is not yet in the grid
// and has no words; the caller places it and retranslateUi() fills it.
Ui_Wizard_main_page::Panel Ui_Wizard_main_page::makePanel(QDialog *page, const PanelNames &n)
{
    Panel p;
    p.area = new QWidget(mainContainer);
    p.area->setObjectName(n.area);
    p.areaLayout = new QVBoxLayout(p.area);
    p.areaLayout->setObjectName(n.areaLayout);
    p.areaLayout->setSpacing(0);
    p.areaLayout->setContentsMargins(0, 0, 0, 0);
    p.clickable = new ClickableWidget(p.area);
    p.clickable->setObjectName(n.clickable);
    p.column = new QVBoxLayout(p.clickable);
    p.column->setObjectName(n.column);
    p.column->setContentsMargins(20, 10, 20, 20);

    // The header row keeps its height of 80 whatever its title's length.
    p.header = new QWidget(p.clickable);
    p.header->setObjectName(n.header);
    p.header->setMinimumSize(0, 80);
    // Equal minimum and maximum heights fix the row, while QWIDGETSIZE_MAX leaves its width free.
    p.header->setMaximumSize(QWIDGETSIZE_MAX, 80);
    p.headerRow = new QHBoxLayout(p.header);
    p.headerRow->setObjectName(n.headerRow);
    p.headerRow->setSpacing(10);
    // The top margin of 9 leaves 71 of the 80 for the controls, which covers the title's minimum
    // of 40.
    p.headerRow->setContentsMargins(0, 9, 0, 0);
    p.radio = new QRadioButton(p.header);
    p.radio->setObjectName(n.radio);
    p.radio->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // The same minimum and maximum pin the button to 24 by 24, so spare width in the row goes to
    // the title.
    p.radio->setMinimumSize(24, 24);
    p.radio->setMaximumSize(24, 24);
    // buttonGroup is set only in this branch, yet the next step uses it for each panel. Renaming
    // the upload button, or building another panel before it, would leave the group unset at that
    // point.
    if (p.radio->objectName() == QLatin1String("mUpload")) {
        // The group is made right after the first of its buttons.
        buttonGroup = new QButtonGroup(page);
        buttonGroup->setObjectName("buttonGroup");
    }
    // Radio buttons exclude each other by themselves only under one parent. These sit in separate
    // headers, so the group is what keeps a single option checked across the panels.
    buttonGroup->addButton(p.radio);
    p.headerRow->addWidget(p.radio);
    p.title = new WrapLabel(p.header);
    p.title->setObjectName(n.title);
    p.title->setMinimumSize(0, 40);
    p.title->setWordWrap(true);
    p.headerRow->addWidget(p.title);
    p.info = new QPushButton(p.header);
    p.info->setObjectName(n.info);
    p.info->setMinimumSize(0, 0);
    p.info->setMaximumSize(32, 32);
    p.headerRow->addWidget(p.info);
    p.fold = new QCheckBox(p.header);
    p.fold->setObjectName(n.fold);
    p.fold->setMinimumSize(32, 32);
    p.fold->setMaximumSize(32, 32);
    p.headerRow->addWidget(p.fold);
    p.column->addWidget(p.header);

    p.description = new QLabel(p.clickable);
    p.description->setObjectName(n.description);
    p.description->setWordWrap(true);
    p.column->addWidget(p.description);

    p.buttonRow = new QWidget(p.clickable);
    p.buttonRow->setObjectName(n.buttonRow);
    p.buttonRowLayout = new QHBoxLayout(p.buttonRow);
    p.buttonRowLayout->setObjectName(n.buttonRowLayout);
    p.buttonRowLayout->setContentsMargins(0, 20, 0, 0);
    // This spacer and its twin after the button share the spare width equally, which centres the
    // button.
    p.buttonRowLayout->addItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    p.select = new QPushButton(p.buttonRow);
    p.select->setObjectName(n.select);
    p.buttonRowLayout->addWidget(p.select);
    p.buttonRowLayout->addItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    p.column->addWidget(p.buttonRow);
    p.areaLayout->addWidget(p.clickable);
    return p;
}

void Ui_Wizard_main_page::setupUi(QDialog *page)
{
    // A name the caller has already given is kept, so style rules or look-ups that depend on it go
    // on working.
    if (page->objectName().isEmpty())
        page->setObjectName("Wizard_main_page");
    page->setWindowModality(Qt::ApplicationModal);
    page->resize(420, 1360);
    page->setMinimumSize(400, 0);
    page->setLayoutDirection(Qt::LeftToRight);
    page->setStyleSheet(QString());
    page->setModal(false);

    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    container = new QWidget(page);
    container->setObjectName("container");
    container->setStyleSheet(QString());
    verticalLayout_3 = new QVBoxLayout(container);
    verticalLayout_3->setObjectName("verticalLayout_3");
    verticalLayout_3->setSpacing(2);
    verticalLayout_3->setContentsMargins(2, 0, 2, 2);
    scrollArea = new QScrollArea(container);
    scrollArea->setObjectName("scrollArea");
    scrollArea->setStyleSheet(QString());
    // The bar's width is reserved at all times. The panels therefore do not change width, and
    // their wrapped texts do not break anew, when the content outgrows the view.
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The content follows the width of the view, so the geometry given to mainContainer below is
    // only a starting size.
    scrollArea->setWidgetResizable(true);
    // Created without a parent; setWidget() near the end hands it to the scroll area, which then
    // owns it and the panels inside.
    mainContainer = new QWidget();
    mainContainer->setObjectName("mainContainer");
    mainContainer->setGeometry(0, 0, 400, 1356);
    mainContainer->setLayoutDirection(Qt::LeftToRight);
    mainContainer->setStyleSheet(QString());
    verticalLayout_4 = new QVBoxLayout(mainContainer);
    verticalLayout_4->setObjectName("verticalLayout_4");
    verticalLayout_4->setContentsMargins(22, 24, 22, 42);
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    // setContentsMargins() replaces all four sides, so left and right are read first and passed
    // back; only top and bottom become 0.
    const QMargins defaults = verticalLayout_2->contentsMargins();
    verticalLayout_2->setContentsMargins(defaults.left(), 0, defaults.right(), 0);
    mTitle = new QLabel(mainContainer);
    mTitle->setObjectName("mTitle");
    QSizePolicy titlePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // setSizePolicy() replaces the whole policy, so the label's height-for-width flag has to be
    // carried over by hand.
    titlePolicy.setHeightForWidth(mTitle->sizePolicy().hasHeightForWidth());
    mTitle->setSizePolicy(titlePolicy);
    mTitle->setAlignment(Qt::AlignCenter);
    verticalLayout_2->addWidget(mTitle);
    gridLayout = new QGridLayout();
    gridLayout->setObjectName("gridLayout");
    gridLayout->setHorizontalSpacing(10);
    gridLayout->setVerticalSpacing(20);
    const QMargins gridDefaults = gridLayout->contentsMargins();
    gridLayout->setContentsMargins(gridDefaults.left(), 30, gridDefaults.right(), 30);

    // The names are matched by position, from the area to the select button. Swapping two still
    // compiles but gives widgets the wrong object names, and makePanel() relies on the seventh
    // being "mUpload".
    const Panel upload = makePanel(page, {"UploadArea", "verticalLayout_5", "mClickableWidget_1",
                                          "verticalLayout_8", "widget", "horizontalLayout_3", "mUpload",
                                          "lUpload", "lIUpload", "mUploadHide", "UText",
                                          "horizontalLayout_1", "horizontalLayout_6", "mSubmitBtn_1"});
    UploadArea = upload.area;
    verticalLayout_5 = upload.areaLayout;
    mClickableWidget_1 = upload.clickable;
    verticalLayout_8 = upload.column;
    verticalLayout_8->setSpacing(6);
    widget = upload.header;
    // A rule without a selector also reaches the widgets inside the header, so it applies to the
    // radio button, the title and the two buttons as well.
    widget->setStyleSheet("border: 0px solid white;");
    horizontalLayout_3 = upload.headerRow;
    mUpload = upload.radio;
    mUpload->setLayoutDirection(Qt::LeftToRight);
    mUpload->setChecked(false);
    lUpload = upload.title;
    lIUpload = upload.info;
    mUploadHide = upload.fold;
    UText = upload.description;
    // This is the widget that holds the button row, in spite of its name; its layout is
    // horizontalLayout_6. The other two panels follow the same pattern.
    horizontalLayout_1 = upload.buttonRow;
    horizontalLayout_6 = upload.buttonRowLayout;
    mSubmitBtn_1 = upload.select;
    // The grid row, not the order of creation, decides the place on screen: 0 for noCheck, 1 for
    // upload, 2 for download and 3 for synchronise. The panel spans both columns.
    gridLayout->addWidget(UploadArea, 1, 0, 1, 2);

    const Panel sync = makePanel(page, {"SyncArea", "verticalLayout_7", "mClickableWidget_3",
                                        "verticalLayout_10", "widget_3", "horizontalLayout_4", "mSynchro",
                                        "lSynchro", "lISynchro", "mSyncHide", "SText", "horizontalLayout_8",
                                        "horizontalLayout_5", "mSubmitBtn_4"});
    SyncArea = sync.area;
    verticalLayout_7 = sync.areaLayout;
    mClickableWidget_3 = sync.clickable;
    verticalLayout_10 = sync.column;
    widget_3 = sync.header;
    // The call sets width and height together, so the 80 is repeated to keep the fixed height from
    // makePanel().
    widget_3->setMinimumSize(50, 80);
    horizontalLayout_4 = sync.headerRow;
    // This header keeps the style's top margin.
    horizontalLayout_4->setContentsMargins(0, widget_3->style()->pixelMetric(QStyle::PM_LayoutTopMargin), 0, 0);
    mSynchro = sync.radio;
    lSynchro = sync.title;
    lISynchro = sync.info;
    mSyncHide = sync.fold;
    SText = sync.description;
    horizontalLayout_8 = sync.buttonRow;
    horizontalLayout_5 = sync.buttonRowLayout;
    mSubmitBtn_4 = sync.select;
    gridLayout->addWidget(SyncArea, 3, 0, 1, 2);

    // Stands for "nothing chosen" and starts checked. An exclusive group does not let its checked
    // button simply be unchecked, so the three options are cleared by checking this one.
    noCheck = new QRadioButton(mainContainer);
    noCheck->setObjectName("noCheck");
    buttonGroup->addButton(noCheck);
    noCheck->setEnabled(true);
    noCheck->setChecked(true);
    gridLayout->addWidget(noCheck, 0, 0, 1, 1);

    const Panel download = makePanel(page, {"DownloadArea", "verticalLayout_6", "mClickableWidget_2",
                                            "verticalLayout_9", "widget_2", "horizontalLayout", "mDownload",
                                            "lDownload", "lIDownload", "mDownloadHide", "DText",
                                            "horizontalLayout_7", "horizontalLayout_2", "mSubmitBtn_2"});
    DownloadArea = download.area;
    verticalLayout_6 = download.areaLayout;
    mClickableWidget_2 = download.clickable;
    verticalLayout_9 = download.column;
    widget_2 = download.header;
    horizontalLayout = download.headerRow;
    mDownload = download.radio;
    mDownload->setEnabled(true);
    mDownload->setChecked(false);
    lDownload = download.title;
    lIDownload = download.info;
    mDownloadHide = download.fold;
    DText = download.description;
    horizontalLayout_7 = download.buttonRow;
    horizontalLayout_2 = download.buttonRowLayout;
    mSubmitBtn_2 = download.select;
    gridLayout->addWidget(DownloadArea, 2, 0, 1, 2);

    verticalLayout_2->addLayout(gridLayout);
    verticalLayout_4->addLayout(verticalLayout_2);
    // Takes up spare height below the panels, so that they stay at the top of a tall window.
    verticalSpacer = new QSpacerItem(20, 30, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_4->addItem(verticalSpacer);
    // Called once the content has its layout, as QScrollArea requires for the widget to be sized
    // and shown properly.
    scrollArea->setWidget(mainContainer);
    verticalLayout_3->addWidget(scrollArea);
    // The row is added to the container's layout beside the scroll area, not inside it, so both
    // buttons stay in view while the panels scroll.
    leaveRow = new QHBoxLayout();
    leaveRow->setObjectName("leaveRow");
    leaveRow->setContentsMargins(22, 10, 22, 16);
    leaveRow->setSpacing(12);
    // mCacnelBtn is the Back button and mCancelBtn further down is Cancel. The names differ only
    // by two swapped letters, so take care which one is connected.
    mCacnelBtn = new QPushButton(container);
    mCacnelBtn->setObjectName("mCacnelBtn");
    leaveRow->addWidget(mCacnelBtn);
    // Pushes Back to the left edge and Cancel to the right.
    leaveRow->addItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mCancelBtn = new QPushButton(container);
    mCancelBtn->setObjectName("mCancelBtn");
    leaveRow->addWidget(mCancelBtn);
    verticalLayout_3->addLayout(leaveRow);
    verticalLayout->addWidget(container);

    retranslateUi(page);
    // Connects slots of the page named on_<object name>_<signal> to its descendants. It has to
    // follow setWidget(), since the panels are not descendants of the page before that, and
    // renaming an object silently drops such a connection.
    QMetaObject::connectSlotsByName(page);
}

// Sets words only and creates nothing, so it can run again after a change of language.
void Ui_Wizard_main_page::retranslateUi(QDialog *page)
{
    // The context and the English text together form the key for the translation. Changing a
    // literal below, even a line break in it, loses its translation until the catalogues are
    // updated.
    const auto tr = [](const char *text) { return QCoreApplication::translate("Wizard_main_page", text); };
    page->setWindowTitle(tr("Set-up wizard"));
    mTitle->setText(tr("What do you want to do?"));
    mUpload->setText(QString());
    lUpload->setText(tr("Upload local folder to the cloud"));
    lIUpload->setToolTip(tr("Upload"));
    lIUpload->setStatusTip(tr("statustip"));
    lIUpload->setWhatsThis(tr("whatsthistip"));
    lIUpload->setText(QString());
    mUploadHide->setText(QString());
    // QLabel recognises the tags and shows the text as rich text, where <br/> breaks the line and
    // "\n" counts as a mere space.
    UText->setText(tr("Synchronize an existing local folder with a new cloud directory.<br/>\n"
                      "Select a local folder and specify a name for the cloud directory.<br/><br/>\n"
                      "All changes to the data will then be updated automatically.<br/><br/>\n"
                      "\u2192 Perfect for getting started with zelvora."));
    mSubmitBtn_1->setText(tr("Select"));
    mSynchro->setText(QString());
    lSynchro->setText(tr("Synchronize local folder and cloud directory"));
    lISynchro->setToolTip(tr("Synchronization"));
    lISynchro->setText(QString());
    mSyncHide->setText(QString());
    SText->setText(tr("Synchronize an existing local folder with an existing cloud directory and set up "
                      "synchronization.<br/>\nUse an existing local folder and an existing cloud "
                      "directory.<br/><br/>\n\u2192 Perfect for setting up a new synchronization or if the "
                      "directories already exist in the cloud."));
    mSubmitBtn_4->setText(tr("Select"));
    noCheck->setText(QString());
    mDownload->setText(QString());
    lDownload->setText(tr("Download cloud directory to your computer"));
    lIDownload->setToolTip(tr("Download"));
    lIDownload->setText(QString());
    mDownloadHide->setText(QString());
    DText->setText(tr("Create a new folder on your computer and synchronize it with an existing cloud "
                      "directory.<br/>\nThe cloud directory must already exist.<br/><br/>\n\u2192 Perfect "
                      "for setting up on another device."));
    mSubmitBtn_2->setText(tr("Select"));
    mCacnelBtn->setText(tr("Back"));
    mCancelBtn->setText(tr("Cancel"));
    // The controls without words of their own are named by their titles.
    const struct {
        // The members are filled by position: radio button, info button, fold box, then the title
        // that names them.
        QAbstractButton *radio, *info, *fold;
        QLabel *title;
    } options[] = {{mUpload, lIUpload, mUploadHide, lUpload},
                   {mSynchro, lISynchro, mSyncHide, lSynchro},
                   {mDownload, lIDownload, mDownloadHide, lDownload}};
    for (const auto &option : options) {
        // The name is read back from the label, so this loop must come after the titles are set;
        // it then picks up the translated words.
        option.radio->setAccessibleName(option.title->text());
        nameInfoButton(option.info, option.title->text());
        // The fold box of the download panel, for example, is announced as "Details: Download
        // cloud directory to your computer", which tells it apart from the other two.
        option.fold->setAccessibleName(tr("Details: %1").arg(option.title->text()));
    }
}
