#include "client/ui/wizard/wizard-setup.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/services/repo-service.h"
#include "client/ui/library-setup/clickable-widgets.h"
#include "client/ui/library-setup/init-virtual-drive-dialog.h"
#include "client/ui/library-setup/page-stack.h"
#include "client/ui/wizard/wizard-download.h"
#include "client/ui/wizard/wizard-main-page.h"
#include "client/ui/wizard/wizard-page.h"
#include "client/widgets/form-parts.h"

Ui_Wizard_setup::OptionParts Ui_Wizard_setup::makeOption(QWidget *parent, const char *const names[9],
                                                         int titleHeight)
{
    OptionParts p;
    p.area = new QWidget(parent);
    p.area->setObjectName(names[0]);
    p.area->setStyleSheet(QString());
    p.grid = new QGridLayout(p.area);
    p.grid->setObjectName(names[1]);
    p.grid->setContentsMargins(0, 0, 0, 0);
    p.clickable = new ClickableWidget(p.area);
    p.clickable->setObjectName(names[2]);
    p.row = new QHBoxLayout(p.clickable);
    p.row->setObjectName(names[3]);
    p.row->setSpacing(15);
    p.row->setContentsMargins(20, 10, 20, 18);
    p.radio = new QRadioButton(p.clickable);
    p.radio->setObjectName(names[4]);
    p.radio->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    p.radio->setMinimumSize(24, 24);
    p.radio->setMaximumSize(24, 24);
    p.radio->setChecked(false);
    p.row->addWidget(p.radio);
    p.texts = new QWidget(p.clickable);
    p.texts->setObjectName(names[5]);
    p.texts->setMinimumSize(0, 0);
    p.texts->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    p.textColumn = new QVBoxLayout(p.texts);
    p.textColumn->setObjectName(names[6]);
    p.textColumn->setSpacing(10);
    p.textColumn->setContentsMargins(0, 0, 0, 0);
    p.title = new WrapLabel(p.texts);
    p.title->setObjectName(names[7]);
    p.title->setMinimumSize(0, titleHeight);
    QFont bold = p.title->font();
    bold.setBold(true);
    p.title->setFont(bold);
    p.title->setWordWrap(true);
    p.textColumn->addWidget(p.title);
    p.description = new QLabel(p.texts);
    p.description->setObjectName(names[8]);
    p.description->setFont(QFont());
    p.description->setWordWrap(true);
    p.textColumn->addWidget(p.description);
    p.row->addWidget(p.texts);
    p.grid->addWidget(p.clickable, 0, 0);
    return p;
}

void Ui_Wizard_setup::setupUi(QDialog *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName("Wizard_setup");
    page->setWindowModality(Qt::ApplicationModal);
    page->resize(420, 1133);
    page->setMinimumSize(400, 0);
    page->setLayoutDirection(Qt::LeftToRight);
    page->setStyleSheet("QWidget#widget {\n\tborder: 0px solid white;\n}");
    page->setModal(false);

    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName("verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    container = new QWidget(page);
    container->setObjectName("container");
    container->setStyleSheet("QLabel#lAdvanced, QLabel#lSimple { font-size: 18px; }\n"
                             "QLabel#AText, QLabel#SText { font-size: 14px; padding-left: 0px; }");
    verticalLayout_3 = new QVBoxLayout(container);
    verticalLayout_3->setObjectName("verticalLayout_3");
    verticalLayout_3->setSpacing(2);
    verticalLayout_3->setContentsMargins(2, 0, 2, 2);
    scrollArea = new QScrollArea(container);
    scrollArea->setObjectName("scrollArea");
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea->setWidgetResizable(true);
    mainContainer = new QWidget();
    mainContainer->setObjectName("mainContainer");
    mainContainer->setGeometry(0, 0, 400, 1129);
    mainContainer->setLayoutDirection(Qt::LeftToRight);
    verticalLayout_4 = new QVBoxLayout(mainContainer);
    verticalLayout_4->setObjectName("verticalLayout_4");
    verticalLayout_4->setContentsMargins(22, 24, 22, 42);
    verticalLayout_2 = new QVBoxLayout();
    verticalLayout_2->setObjectName("verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    const QMargins defaults = verticalLayout_2->contentsMargins();
    verticalLayout_2->setContentsMargins(defaults.left(), 0, defaults.right(), 0);
    mTitle = new QLabel(mainContainer);
    mTitle->setObjectName("mTitle");
    mTitle->setAlignment(Qt::AlignCenter);
    mTitle->setWordWrap(true);
    verticalLayout_2->addWidget(mTitle);
    gridLayout = new QGridLayout();
    gridLayout->setObjectName("gridLayout");
    gridLayout->setHorizontalSpacing(10);
    gridLayout->setVerticalSpacing(20);
    const QMargins gridDefaults = gridLayout->contentsMargins();
    gridLayout->setContentsMargins(gridDefaults.left(), 30, gridDefaults.right(), 30);

    static const char *const simpleNames[9] = {"SimpleArea", "gridLayout_2", "mClickableWidget_1",
                                               "horizontalLayout", "mSimple", "widget",
                                               "verticalLayout_5", "lSimple", "SText"};
    const OptionParts simple = makeOption(mainContainer, simpleNames, 20);
    SimpleArea = simple.area;
    gridLayout_2 = simple.grid;
    mClickableWidget_1 = simple.clickable;
    horizontalLayout = simple.row;
    mSimple = simple.radio;
    mSimple->setLayoutDirection(Qt::LeftToRight);
    widget = simple.texts;
    verticalLayout_5 = simple.textColumn;
    lSimple = simple.title;
    SText = simple.description;
    gridLayout->addWidget(SimpleArea, 0, 0, 1, 2);

    static const char *const advancedNames[9] = {"AdvancedArea", "gridLayout_3", "mClickableWidget_2",
                                                 "horizontalLayout_3", "mAdvanced", "widget_2",
                                                 "verticalLayout_6", "lAdvanced", "AText"};
    const OptionParts advanced = makeOption(mainContainer, advancedNames, 24);
    AdvancedArea = advanced.area;
    gridLayout_3 = advanced.grid;
    gridLayout_3->setHorizontalSpacing(15);
    gridLayout_3->setVerticalSpacing(0);
    mClickableWidget_2 = advanced.clickable;
    horizontalLayout_3 = advanced.row;
    mAdvanced = advanced.radio;
    widget_2 = advanced.texts;
    verticalLayout_6 = advanced.textColumn;
    lAdvanced = advanced.title;
    AText = advanced.description;
    gridLayout->addWidget(AdvancedArea, 1, 0, 1, 2);
    verticalLayout_2->addLayout(gridLayout);
    verticalLayout_4->addLayout(verticalLayout_2);
    verticalLayout_4->addItem(spacer(20, 30, QSizePolicy::Minimum, QSizePolicy::Expanding));

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName("horizontalLayout_2");
    const QMargins rowDefaults = horizontalLayout_2->contentsMargins();
    horizontalLayout_2->setContentsMargins(rowDefaults.left(), 0, rowDefaults.right(), 0);
    horizontalLayout_2->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mCacnelBtn = new QPushButton(mainContainer);
    mCacnelBtn->setObjectName("mCacnelBtn");
    horizontalLayout_2->addWidget(mCacnelBtn);
    horizontalLayout_2->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mSubmitBtn = new QPushButton(mainContainer);
    mSubmitBtn->setObjectName("mSubmitBtn");
    horizontalLayout_2->addWidget(mSubmitBtn);
    horizontalLayout_2->addItem(spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout_4->addLayout(horizontalLayout_2);

    scrollArea->setWidget(mainContainer);
    verticalLayout_3->addWidget(scrollArea);
    verticalLayout->addWidget(container);

    buttonGroup = new QButtonGroup(page);
    buttonGroup->setObjectName("buttonGroup");
    buttonGroup->addButton(mAdvanced);
    buttonGroup->addButton(mSimple);

    retranslateUi(page);
    QMetaObject::connectSlotsByName(page);
}

void Ui_Wizard_setup::retranslateUi(QDialog *page)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("Wizard_setup", text); };
    page->setWindowTitle(tr("WizardPage"));
    mTitle->setText(tr("Select one of the two options"));
    mSimple->setText(QString());
    lSimple->setText(tr("Simple Setup:"));
    SText->setText(tr("<b>Start immediately:</b> Use the preconfigured \"zelvora directory\" for an easy "
                      "synchronization with your computer."));
    mAdvanced->setText(QString());
    lAdvanced->setText(tr("Advanced Setup:"));
    AText->setText(tr("<b>Individual configuration:</b> Access further configuration options to customize "
                      "the synchronization exactly to your needs."));
    mCacnelBtn->setText(tr("Skip"));
    mSubmitBtn->setText(tr("Select"));
    // The radio buttons carry no words: their titles name them, the texts
    // under them describe them.
    mSimple->setAccessibleName(lSimple->text());
    mSimple->setAccessibleDescription(SText->text());
    mAdvanced->setAccessibleName(lAdvanced->text());
    mAdvanced->setAccessibleDescription(AText->text());
}

Wizard_setup::Wizard_setup(QWidget *parent) : QDialog(parent)
{
    setupUi(this);
    mSimple->setChecked(true);
    mAdvanced->setChecked(false);
    connect(mClickableWidget_1, &ClickableWidget::clicked, mSimple, [this] { mSimple->setChecked(true); });
    connect(mClickableWidget_2, &ClickableWidget::clicked, mAdvanced, [this] { mAdvanced->setChecked(true); });
    // Enter chooses; "Skip" is never the default.
    mCacnelBtn->setAutoDefault(false);
    mSubmitBtn->setDefault(true);
    connect(mSubmitBtn, &QPushButton::clicked, this, &Wizard_setup::doSubmit);
    connect(mCacnelBtn, &QPushButton::clicked, this, &Wizard_setup::quit);
}

Wizard_setup *Wizard_setup::openOnStack()
{
    auto *page = new Wizard_setup(pageParentWindow());
    page->setAttribute(Qt::WA_DeleteOnClose);
    pushWizardPage(page, true);
    return page;
}

void Wizard_setup::doSubmit()
{
    if (mSimple->isChecked()) {
        startSimpleSetup();
    } else if (mAdvanced->isChecked()) {
        auto *page = new Wizard_main_page(pageParentWindow());
        pushWizardPage(page, true);
        page->offerBack([] { Wizard_setup::openOnStack(); });
    }
    quit();
}

void Wizard_setup::startSimpleSetup()
{
    const Account account = gApplet ? gApplet->accountManager()->currentAccount() : Account();
    if (!account.isValid()) {
        showMessage(tr("Please log in to your account first."), this);
        return;
    }
    // The dialog looks the default library up (or creates it) and shows
    // itself only to report a failure; the download page takes over once
    // the library is known.
    auto *drive = new InitVirtualDriveDialog(account, nullptr);
    drive->setAttribute(Qt::WA_DeleteOnClose);
    drive->hide();
    connect(drive, &InitVirtualDriveDialog::defaultRepoReady, drive, [drive](const QString &repoId) {
        Wizard_download::openForDefaultLibrary(repoId);
        drive->deleteLater();
    });
    drive->start();
    RepoService::instance()->requestRefresh(true);
}

void Wizard_setup::quit()
{
    finishPage(this, kPageResult);
}

void Wizard_setup::resizeEvent(QResizeEvent *event)
{
    refreshScrollHandle(scrollArea);
    QDialog::resizeEvent(event);
}

void Wizard_setup::showEvent(QShowEvent *event)
{
    refreshScrollHandle(scrollArea);
    QDialog::showEvent(event);
}

void Wizard_setup::reject()
{
    leavePageStack(this);
    QDialog::reject();
}
