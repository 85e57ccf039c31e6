/*
 * Builds the widgets and layouts of the dialog's two-step form in code. setupUi() makes the outer
 * shell, a scroll area around mainContainer, and then has one helper each for the folder section,
 * the name section and the buttons append its part to verticalLayout_11. retranslateUi() fills in
 * the texts once all the controls exist. The member pointers only give access: the widgets belong
 * to their Qt parents and go with the dialog.
 */
#include "client/ui/library-setup/create-repo-dialog-form.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "client/ui/library-setup/clickable-widgets.h"
#include "client/widgets/control-name.h"
#include "client/widgets/password-edit.h"
#include "client/widgets/form-parts.h"

namespace {

// The context is fixed, so the texts are looked up under the dialog's name although this class is
// not a QObject. Without a translation the source text comes back.
QString createFormText(const char *text)
{
    return QCoreApplication::translate("CreateRepoDialog", text);
}

// Exactly this wide. The 20 is a minimum for the height, so hGap(18) also keeps its row at least
// 20 pixels high.
QSpacerItem *hGap(int width)
{
    return new QSpacerItem(width, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
}

// The same turned round: a fixed height, and a width of at least 20.
QSpacerItem *vGap(int height)
{
    return new QSpacerItem(20, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

// The width is only a preference: the item grows into spare room and can shrink to nothing when
// the row is tight. Equal stretches on both sides centre what stands between them.
QSpacerItem *hStretch(int width = 40, int height = 20)
{
    return new QSpacerItem(width, height, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

} // namespace

// The helpers use mainContainer and verticalLayout_11 without a check, so both must exist before
// the first of them runs.
void Ui_CreateRepoDialog::setupUi(QDialog *dialog)
{
    // A name the caller has already given the dialog is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName("CreateRepoDialog");
    dialog->resize(400, 922);
    // The width has a floor but the height has none here: in a window lower than the form, the
    // scroll area takes up the difference.
    dialog->setMinimumSize(400, 0);
    verticalLayout = named(new QVBoxLayout(dialog), "verticalLayout");
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    container = named(new QWidget(dialog), "container");
    verticalLayout_2 = named(new QVBoxLayout(container), "verticalLayout_2");
    verticalLayout_2->setSpacing(2);
    verticalLayout_2->setContentsMargins(2, 0, 2, 2);
    scrollArea = named(new QScrollArea(container), "scrollArea");
    // With the bar shown at all times, the form keeps its width whether or not it overflows, and
    // its wrapped titles do not reflow when a section changes height.
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scrollArea->setWidgetResizable(true);
    // Made without a parent; setWidget() below hands it to the scroll area, which owns it from
    // then on.
    mainContainer = named(new QWidget(), "mainContainer");
    // Only a starting size: as the scroll area's widget is resizable, it is fitted to the viewport
    // later.
    mainContainer->setGeometry(QRect(0, 0, 426, 902));
    verticalLayout_11 = named(new QVBoxLayout(mainContainer), "verticalLayout_11");
    verticalLayout_11->setContentsMargins(22, 24, 22, 42);
    mTitle = named(new QLabel(mainContainer), "mTitle");
    mTitle->setAlignment(Qt::AlignCenter);
    mTitle->setWordWrap(true);
    verticalLayout_11->addWidget(mTitle);
    verticalSpacer_title = vGap(30);
    verticalLayout_11->addItem(verticalSpacer_title);
    // Each helper appends to the end of verticalLayout_11, so the order of these calls is the
    // order on the screen: title, folder section, name section, buttons.
    setupFolderSection();
    verticalSpacer_sections = vGap(20);
    verticalLayout_11->addItem(verticalSpacer_sections);
    setupNameSection();
    // Unlike the gaps above, this one expands: it takes the spare height of a tall window and so
    // keeps the buttons at the bottom.
    verticalSpacer = new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_11->addItem(verticalSpacer);
    setupButtons();
    // The scroll area gets the container after its layout has been set and filled, the order that
    // Qt asks for.
    scrollArea->setWidget(mainContainer);
    verticalLayout_2->addWidget(scrollArea);
    verticalSpacer_bottom = new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout_2->addItem(verticalSpacer_bottom);
    verticalLayout->addWidget(container);
    retranslateUi(dialog);
    // Connects slots of the dialog named on_<object name>_<signal> to its children. It finds only
    // children that exist by now, and renaming an object silently cuts such a slot off.
    QMetaObject::connectSlotsByName(dialog);
}

// Step 1: the panel mClickableWidget_1 holds a title row and, below it, mPath with the controls. A
// press on the title emits the label's own clicked() and then travels on to the panel, which emits
// its clicked() too.
void Ui_CreateRepoDialog::setupFolderSection()
{
    mReposTab_dock = named(new QWidget(mainContainer), "mReposTab_dock");
    mFolders_dock_vl = named(new QVBoxLayout(mReposTab_dock), "mFolders_dock_vl");
    mFolders_dock_vl->setSpacing(0);
    mFolders_dock_vl->setContentsMargins(0, 0, 0, 0);
    mClickableWidget_1 = named(new ClickableWidget(mReposTab_dock), "mClickableWidget_1");
    verticalLayout_8 = named(new QVBoxLayout(mClickableWidget_1), "verticalLayout_8");
    verticalLayout_8->setSpacing(25);
    verticalLayout_8->setContentsMargins(30, 20, 30, 20);
    title_2_hl = named(new QHBoxLayout(), "title_2_hl");
    title_2_hl->setSpacing(0);
    lSelectFolder_num = named(new QLabel(mClickableWidget_1), "lSelectFolder_num");
    // Maximum keeps the number no wider than its text, so the rest of the row is left to the
    // title.
    lSelectFolder_num->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    lSelectFolder_num->setFixedHeight(40);
    title_2_hl->addWidget(lSelectFolder_num);
    horizontalSpacer_5 = hGap(18);
    title_2_hl->addItem(horizontalSpacer_5);
    lSelectFolder = named(new WrapLabel(mClickableWidget_1), "lSelectFolder");
    // WrapLabel wraps while painting in any case; this setting makes QLabel's size calculation
    // count the wrapped lines, so that the row becomes high enough for them.
    lSelectFolder->setWordWrap(true);
    title_2_hl->addWidget(lSelectFolder);
    horizontalSpacer_6 = hGap(10);
    title_2_hl->addItem(horizontalSpacer_6);
    lISelectFolder = named(new QPushButton(mClickableWidget_1), "lISelectFolder");
    lISelectFolder->setMaximumSize(32, 32);
    title_2_hl->addWidget(lISelectFolder);
    mSection1_rb = named(new QRadioButton(mClickableWidget_1), "mSection1_rb");
    mSection1_rb->setFixedSize(24, 24);
    // Checking one section's button does not clear the other's: they have different parents and
    // auto-exclusion is off. The form sets just the starting state, section 1 checked and section
    // 2 not.
    mSection1_rb->setAutoExclusive(false);
    mSection1_rb->setChecked(true);
    title_2_hl->addWidget(mSection1_rb);
    verticalLayout_8->addLayout(title_2_hl);

    // One widget around everything below the title row, so hiding it folds the section down to its
    // title.
    mPath = named(new QWidget(mClickableWidget_1), "mPath");
    path_vl = named(new QVBoxLayout(mPath), "path_vl");
    path_vl->setContentsMargins(0, 0, 0, 5);
    mDirectory = named(new QLineEdit(mPath), "mDirectory");
    path_vl->addWidget(mDirectory);
    // The drop area and mFolderName below it share one column, and both start visible: the form
    // itself hides neither.
    mDropArea = named(new QWidget(mPath), "mDropArea");
    verticalLayout_3 = named(new QVBoxLayout(mDropArea), "verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(5, 5, 5, 5);
    horizontalLayout_6 = named(new QHBoxLayout(), "horizontalLayout_6");
    horizontalLayout_6->setSpacing(0);
    mDropInner = named(new QFrame(mDropArea), "mDropInner");
    verticalLayout_5 = named(new QVBoxLayout(mDropInner), "verticalLayout_5");
    verticalLayout_5->setSpacing(8);
    verticalLayout_5->setContentsMargins(32, 16, 32, 16);
    lFolderName3 = named(new QLabel(mDropInner), "lFolderName3");
    verticalLayout_5->addWidget(lFolderName3, 0, Qt::AlignHCenter);
    mSelectFolderBtn = named(new QToolButton(mDropInner), "mSelectFolderBtn");
    mSelectFolderBtn->setStyleSheet("background-color : transparent;");
    verticalLayout_5->addWidget(mSelectFolderBtn, 0, Qt::AlignHCenter);
    horizontalLayout_6->addWidget(mDropInner);
    verticalLayout_3->addLayout(horizontalLayout_6);
    path_vl->addWidget(mDropArea);
    // A spacer is not hidden along with its neighbours, so these 10 pixels remain even while the
    // drop area is hidden.
    verticalSpacer_drop = vGap(10);
    path_vl->addItem(verticalSpacer_drop);

    mFolderName = named(new QWidget(mPath), "mFolderName");
    mFolderName->setMinimumHeight(120);
    verticalLayout_6 = named(new QVBoxLayout(mFolderName), "verticalLayout_6");
    verticalLayout_6->setSpacing(12);
    verticalLayout_6->setContentsMargins(24, 10, 24, 10);
    lFolderName = named(new QLabel(mFolderName), "lFolderName");
    lFolderName->setAlignment(Qt::AlignCenter);
    verticalLayout_6->addWidget(lFolderName);
    horizontalLayout_2 = named(new QHBoxLayout(), "horizontalLayout_2");
    horizontalSpacer = hGap(50);
    horizontalLayout_2->addItem(horizontalSpacer);
    mClearFolderWgt_Btn = named(new QWidget(mFolderName), "mClearFolderWgt_Btn");
    horizontalLayout_3 = named(new QHBoxLayout(mClearFolderWgt_Btn), "horizontalLayout_3");
    horizontalLayout_3->setSpacing(0);
    horizontalLayout_3->setContentsMargins(0, 0, 0, 0);
    mClickableWgt_1 = named(new ClickableWidget(mClearFolderWgt_Btn), "mClickableWgt_1");
    horizontalLayout_4 = named(new QHBoxLayout(mClickableWgt_1), "horizontalLayout_4");
    horizontalLayout_4->setSpacing(0);
    // The left margin balances the icon: 27 pixels of icon and 13 of right margin make 40, so the
    // name is centred in the whole box and not just in the space beside the icon.
    horizontalLayout_4->setContentsMargins(40, 5, 13, 5);
    lClearFolderName_1 = named(new QLabel(mClickableWgt_1), "lClearFolderName_1");
    // Ignored takes the text's length out of the layout: a folder name that needs 300 pixels is
    // cut off instead of widening the form, and the label still gets at least 80.
    lClearFolderName_1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lClearFolderName_1->setMinimumWidth(80);
    lClearFolderName_1->setAlignment(Qt::AlignCenter);
    horizontalLayout_4->addWidget(lClearFolderName_1);
    lTrashIcon_1 = named(new QLabel(mClickableWgt_1), "lTrashIcon_1");
    lTrashIcon_1->setFixedWidth(27);
    lTrashIcon_1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    horizontalLayout_4->addWidget(lTrashIcon_1);
    horizontalLayout_3->addWidget(mClickableWgt_1);
    horizontalLayout_2->addWidget(mClearFolderWgt_Btn);
    horizontalSpacer_2 = hGap(50);
    horizontalLayout_2->addItem(horizontalSpacer_2);
    verticalLayout_6->addLayout(horizontalLayout_2);
    lFolderPath = named(new QLabel(mFolderName), "lFolderPath");
    // A long path must not widen the form either.
    lFolderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lFolderPath->setAlignment(Qt::AlignCenter);
    verticalLayout_6->addWidget(lFolderPath);
    path_vl->addWidget(mFolderName);
    verticalLayout_8->addWidget(mPath);
    mFolders_dock_vl->addWidget(mClickableWidget_1);
    verticalLayout_11->addWidget(mReposTab_dock);
}

// Step 2, built like the first: a panel with a title row, and mRepo with the controls below it.
// The layout names cross between the sections: mFolders_dock here carries mReposTab_dock_vl, while
// mReposTab_dock in the folder section carries mFolders_dock_vl.
void Ui_CreateRepoDialog::setupNameSection()
{
    mFolders_dock = named(new QWidget(mainContainer), "mFolders_dock");
    mReposTab_dock_vl = named(new QVBoxLayout(mFolders_dock), "mReposTab_dock_vl");
    mReposTab_dock_vl->setSpacing(0);
    mReposTab_dock_vl->setContentsMargins(0, 0, 0, 0);
    mClickableWidget_2 = named(new ClickableWidget(mFolders_dock), "mClickableWidget_2");
    verticalLayout_9 = named(new QVBoxLayout(mClickableWidget_2), "verticalLayout_9");
    verticalLayout_9->setSpacing(10);
    verticalLayout_9->setContentsMargins(30, 20, 30, 20);
    title_1_hl = named(new QHBoxLayout(), "title_1_hl");
    title_1_hl->setSpacing(0);
    lSelectOnline_num = named(new QLabel(mClickableWidget_2), "lSelectOnline_num");
    lSelectOnline_num->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    lSelectOnline_num->setFixedHeight(40);
    title_1_hl->addWidget(lSelectOnline_num);
    horizontalSpacer_7 = hGap(18);
    title_1_hl->addItem(horizontalSpacer_7);
    lSelectOnline = named(new WrapLabel(mClickableWidget_2), "lSelectOnline");
    lSelectOnline->setWordWrap(true);
    title_1_hl->addWidget(lSelectOnline);
    horizontalSpacer_8 = hGap(10);
    title_1_hl->addItem(horizontalSpacer_8);
    lISelectName = named(new QPushButton(mClickableWidget_2), "lISelectName");
    lISelectName->setMaximumSize(32, 32);
    title_1_hl->addWidget(lISelectName);
    mSection2_rb = named(new QRadioButton(mClickableWidget_2), "mSection2_rb");
    mSection2_rb->setFixedSize(24, 24);
    mSection2_rb->setAutoExclusive(false);
    title_1_hl->addWidget(mSection2_rb);
    verticalLayout_9->addLayout(title_1_hl);

    // Holds all the controls of this step, so that they can be hidden together as with mPath.
    mRepo = named(new QWidget(mClickableWidget_2), "mRepo");
    verticalLayout_4 = named(new QVBoxLayout(mRepo), "verticalLayout_4");
    verticalLayout_4->setSpacing(10);
    verticalLayout_4->setContentsMargins(0, 10, 0, 0);
    mName = named(new QLineEdit(mRepo), "mName");
    mName->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    verticalLayout_4->addWidget(mName);
    toggleArea = named(new QWidget(mRepo), "toggleArea");
    toggleArea->setMinimumHeight(50);
    horizontalLayout = named(new QHBoxLayout(toggleArea), "horizontalLayout");
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(0, 0, 0, 0);
    // This stretch and its twin after the button keep the label and the switch centred as a pair.
    horizontalSpacer_3 = hStretch(70, 20);
    horizontalLayout->addItem(horizontalSpacer_3);
    label = named(new QLabel(toggleArea), "label");
    horizontalLayout->addWidget(label);
    mEncrypteCheckBox = named(new QPushButton(toggleArea), "mEncrypteCheckBox");
    // Being checkable makes this push button a switch that each click turns over. It starts off,
    // yet the two password fields below start visible: the form does not tie them to it.
    mEncrypteCheckBox->setCheckable(true);
    mEncrypteCheckBox->setChecked(false);
    mEncrypteCheckBox->setIconSize(QSize(50, 50));
    horizontalLayout->addWidget(mEncrypteCheckBox);
    horizontalSpacer_4 = hStretch(70, 20);
    horizontalLayout->addItem(horizontalSpacer_4);
    verticalLayout_4->addWidget(toggleArea);
    mPassword = named(new PasswordEdit(mRepo), "mPassword");
    mPassword->setEchoMode(QLineEdit::Password);
    mPassword->setAutoFillBackground(false);
    verticalLayout_4->addWidget(mPassword);
    mPasswordAgain = named(new PasswordEdit(mRepo), "mPasswordAgain");
    mPasswordAgain->setEchoMode(QLineEdit::Password);
    verticalLayout_4->addWidget(mPasswordAgain);
    verticalLayout_9->addWidget(mRepo);
    mReposTab_dock_vl->addWidget(mClickableWidget_2);
    verticalLayout_11->addWidget(mFolders_dock);
}

// Adds a row for messages and a row for the two buttons. The layouts are made without a parent and
// adopted by addLayout(); the widgets get mainContainer as parent at once, because a layout cannot
// own widgets.
void Ui_CreateRepoDialog::setupButtons()
{
    btn_vl = named(new QVBoxLayout(), "btn_vl");
    // setContentsMargins() takes all four sides, so the current ones are read first: left and
    // right are written back unchanged, top and bottom become 0. m is read anew for each layout.
    QMargins m = btn_vl->contentsMargins();
    btn_vl->setContentsMargins(m.left(), 0, m.right(), 0);
    tips_hl = named(new QHBoxLayout(), "tips_hl");
    m = tips_hl->contentsMargins();
    tips_hl->setContentsMargins(m.left(), 0, m.right(), 0);
    mStatusText = named(new QLabel(mainContainer), "mStatusText");
    tips_hl->addWidget(mStatusText);
    // Pushes the status text to the left edge and the tip to the right. Its height of 16 keeps the
    // row from collapsing while both labels are empty, as they are at first.
    horizontalSpacer_9 = hStretch(0, 16);
    tips_hl->addItem(horizontalSpacer_9);
    mTipLabel = named(new QLabel(mainContainer), "mTipLabel");
    mTipLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    tips_hl->addWidget(mTipLabel);
    btn_vl->addLayout(tips_hl);
    ok_hl = named(new QHBoxLayout(), "ok_hl");
    m = ok_hl->contentsMargins();
    ok_hl->setContentsMargins(m.left(), m.top(), m.right(), 0);
    // Three equal stretches share the spare width, before, between and after the buttons: 150
    // spare pixels give 50 to each.
    horizontalSpacer_10 = hStretch();
    ok_hl->addItem(horizontalSpacer_10);
    mCacnelBtn = named(new QPushButton(mainContainer), "mCacnelBtn");
    ok_hl->addWidget(mCacnelBtn);
    horizontalSpacer_11 = hStretch();
    ok_hl->addItem(horizontalSpacer_11);
    mOkBtn = named(new QPushButton(mainContainer), "mOkBtn");
    mOkBtn->setMinimumHeight(46);
    mOkBtn->setStyleSheet("min-height: 46px;\nborder-radius: 25px;");
    ok_hl->addWidget(mOkBtn);
    horizontalSpacer_12 = hStretch();
    ok_hl->addItem(horizontalSpacer_12);
    btn_vl->addLayout(ok_hl);
    verticalLayout_11->addLayout(btn_vl);
}

// Sets every text for the current language and may run again after a change of language. Such a
// run also resets labels that change in use, such as mStatusText, mTipLabel, lClearFolderName_1
// and lFolderPath, so their contents must be filled in again. What was typed into the line edits
// stays, since only their placeholders are set.
void Ui_CreateRepoDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(createFormText("Dialog"));
    mTitle->setText(createFormText("Upload and synchronize local folders"));
    lSelectFolder_num->setText(createFormText("1."));
    lSelectFolder->setText(createFormText("Select a local folder"));
    mDirectory->setPlaceholderText(createFormText("Path"));
    lFolderName3->setText(createFormText("Select Other Folder"));
    mSelectFolderBtn->setText(QString());
    lFolderName->setText(createFormText("Selected Local Folder"));
    mClearFolderWgt_Btn->setAccessibleName(createFormText("ClearFolderButton"));
    lClearFolderName_1->setText(createFormText("TextLabel"));
    lTrashIcon_1->setText(createFormText("TextLabel"));
    lFolderPath->setText(createFormText("Path"));
    lSelectOnline_num->setText(createFormText("2."));
    lSelectOnline->setText(createFormText("Enter name for the new directory"));
    mName->setPlaceholderText(createFormText("Name"));
    label->setText(createFormText("Encrypted"));
    mEncrypteCheckBox->setText(QString());
    mPassword->setPlaceholderText(createFormText("Password"));
    mPasswordAgain->setPlaceholderText(createFormText("Password confirm"));
    mStatusText->setText(QString());
    mTipLabel->setText(QString());
    mCacnelBtn->setText(createFormText("Back"));
    mOkBtn->setText(createFormText("Next"));
    // The controls without words of their own are named by their titles.
    mSection1_rb->setAccessibleName(lSelectFolder->text());
    // The names are read back from the labels instead of being translated a second time, so they
    // match what is shown. This block therefore has to follow the setText() calls above.
    nameInfoButton(lISelectFolder, lSelectFolder->text());
    mSection2_rb->setAccessibleName(lSelectOnline->text());
    nameInfoButton(lISelectName, lSelectOnline->text());
    mDirectory->setAccessibleName(lSelectFolder->text());
    // A placeholder disappears once something is typed; the accessible name keeps telling what the
    // field is for.
    mName->setAccessibleName(mName->placeholderText());
    mEncrypteCheckBox->setAccessibleName(label->text());
    mPassword->setAccessibleName(mPassword->placeholderText());
    mPasswordAgain->setAccessibleName(mPasswordAgain->placeholderText());
}
