/*
 * Builds the widget tree of a library wizard page in code and leaves its widgets in public
 * members. setupUi records the variant, builds the scrolling frame and calls one setup method per
 * block; each appends its block to the same column, so the order of calls is the order on screen.
 * The helpers at the top make named widgets, layouts and gaps, and isSync() picks what differs
 * between the variants. retranslateUi runs last, as it writes to the finished widgets. Qt's
 * parents and layouts own the objects; the members are plain pointers.
 */
#include "client/ui/wizard/library-page-form.h"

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
#include "client/ui/wizard/clear-folder-btn.h"
#include "client/widgets/control-name.h"
#include "client/widgets/password-edit.h"

namespace {

// The parent owns the new widget. The object name is what style sheet selectors, findChild and
// connectSlotsByName go by, so renaming a widget can break code that never mentions its member.
template <typename T> T *named(QWidget *parent, const char *name)
{
    auto *widget = new T(parent);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// With an owner, the layout is installed on that widget, which can hold just one. Without an
// owner, the layout belongs to nobody until the caller nests it with addLayout, which also gives
// it its parent.
template <typename Layout> Layout *layoutOn(QWidget *owner, const char *name, int spacing, QMargins margins)
{
    auto *layout = owner ? new Layout(owner) : new Layout();
    layout->setObjectName(QLatin1String(name));
    // A negative spacing leaves the style's default distance in force, whereas 0 really means no
    // distance; callers pass -1 for the first case.
    if (spacing >= 0)
        layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

// The layout that receives the item owns it. Only the size along the layout's direction makes
// distance: in a column, gap(20, 30, Minimum, Fixed) is exactly 30 high, and in a row, gap(18, 20,
// Fixed, Minimum) is exactly 18 wide.
QSpacerItem *gap(int w, int h, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    return new QSpacerItem(w, h, horizontal, vertical);
}

// Equal minimum and maximum pin the size, so neither the content nor spare room in the layout
// changes it.
void fixSize(QWidget *widget, int w, int h)
{
    widget->setMinimumSize(w, h);
    widget->setMaximumSize(w, h);
}

// A section title: number, title, info button and the section's radio button.
QHBoxLayout *sectionTitle(QWidget *parent, const char *layoutName, QLabel **number, const char *numberName,
                          QSizePolicy::Policy numberVertical, WrapLabel **title, const char *titleName,
                          QPushButton **info, const char *infoName, QRadioButton **radio, const char *radioName)
{
    // The row is returned without a parent, and the caller must add it to the layout of the same
    // widget it passed as parent. The four widgets go back through the pointer arguments, which
    // must not be null.
    auto *row = new QHBoxLayout();
    row->setObjectName(QLatin1String(layoutName));
    // With no spacing of its own, the row shows exactly the gaps added below: 18 between number
    // and title, 10 between title and info button, none before the radio button.
    row->setSpacing(0);
    *number = named<QLabel>(parent, numberName);
    (*number)->setSizePolicy(QSizePolicy::Maximum, numberVertical);
    (*number)->setMinimumSize(0, 40);
    (*number)->setMaximumSize(QWIDGETSIZE_MAX, 40);
    row->addWidget(*number);
    row->addItem(gap(18, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    *title = named<WrapLabel>(parent, titleName);
    (*title)->setWordWrap(true);
    // The title wraps, so a long translation grows downwards instead of forcing the page wider.
    row->addWidget(*title);
    row->addItem(gap(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    *info = named<QPushButton>(parent, infoName);
    (*info)->setMinimumSize(0, 0);
    (*info)->setMaximumSize(32, 32);
    row->addWidget(*info);
    *radio = named<QRadioButton>(parent, radioName);
    (*radio)->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // The right-to-left direction set next puts the indicator at the right end of this 24 by 24
    // square.
    fixSize(*radio, 24, 24);
    (*radio)->setLayoutDirection(Qt::RightToLeft);
    row->addWidget(*radio);
    return row;
}

} // namespace

// Meant to run once per page: a second run would try to install a second set of layouts on the
// same page. Most members hold no valid pointer before it has run.
void Ui_WizardLibraryForm::setupUi(QWidget *page, Variant variant)
{
    // This has to come first, because isSync() reads it in every step below and later in
    // retranslateUi.
    mVariant = variant;
    // A name the page already has is kept, so selectors written for that name go on matching.
    if (page->objectName().isEmpty())
        page->setObjectName(isSync() ? "WizardSync" : "Wizard_download");
    page->setEnabled(true);
    page->resize(400, 1360);
    page->setMinimumSize(400, 0);

    auto *pageLayout = layoutOn<QVBoxLayout>(page, "verticalLayout_2", 0, QMargins(0, 0, 0, 0));
    container = named<QWidget>(page, "container");
    auto *containerLayout = layoutOn<QVBoxLayout>(container, "verticalLayout", 2, QMargins(2, 0, 2, 2));
    scrollArea = named<QScrollArea>(container, "scrollArea");
    // A permanent scroll bar keeps the width of the viewport constant, so wrapped texts do not
    // reflow when a block is shown or hidden and the height changes.
    scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // This is also Qt's default policy, so the two variants behave alike here.
    if (!isSync())
        scrollArea->setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    // The area then stretches mainContainer to its own width and lets the labels wrap to it.
    // Without this, the container would keep the fixed geometry given below and be cut off or
    // leave a margin.
    scrollArea->setWidgetResizable(true);
    // Created without a parent on purpose: setWidget below hands it to the scroll area, which owns
    // it from then on.
    mainContainer = named<QWidget>(nullptr, "mainContainer");
    // Just a starting size; the resizable scroll area replaces it once the page is laid out.
    mainContainer->setGeometry(isSync() ? QRect(0, 0, 412, 1342) : QRect(0, 0, 426, 1340));
    auto *column = layoutOn<QVBoxLayout>(mainContainer, "verticalLayout_8", -1, QMargins(22, 24, 22, 42));
    mTitle = named<QLabel>(mainContainer, "mTitle");
    mTitle->setAlignment(Qt::AlignCenter);
    mTitle->setWordWrap(true);
    column->addWidget(mTitle);
    column->addItem(gap(20, 30, QSizePolicy::Minimum, QSizePolicy::Fixed));
    // The summary bar of a section goes directly above its full panel, so showing one and hiding
    // the other swaps them in place.
    setupRepoSummary(column);
    setupRepoPanel(column);
    column->addItem(gap(20, 20, QSizePolicy::Minimum, QSizePolicy::Fixed));
    setupFolderSummary(column);
    setupFolderPanel(column);
    // Takes up the spare height when the content is shorter than the viewport, which keeps the
    // buttons at the bottom. When the content is taller, it can shrink and the page scrolls.
    column->addItem(gap(20, 36, QSizePolicy::Minimum, QSizePolicy::Expanding));
    setupButtons(column);
    column->addItem(gap(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
    // Qt wants the layout to be in place before the widget is handed over. This call also links
    // all the blocks into the page's object tree.
    scrollArea->setWidget(mainContainer);
    containerLayout->addWidget(scrollArea);
    if (!isSync())
        containerLayout->addItem(gap(20, 0, QSizePolicy::Minimum, QSizePolicy::Fixed));
    pageLayout->addWidget(container);

    // All blocks must exist by now, since the texts are written through the members without null
    // checks, except for cantSyncText.
    retranslateUi(page);
    // Connects slots named on_<object name>_<signal> in the page. It searches the page's children
    // by name, so it has to follow setWidget, before which the content was not among them.
    QMetaObject::connectSlotsByName(page);
}

// Builds one row: a 54 by 54 label, two lines of text that share the remaining width, and a small
// button. The bar is created visible; hiding it is left to the page.
void Ui_WizardLibraryForm::setupRepoSummary(QVBoxLayout *column)
{
    mReposTab_dock2 = named<QWidget>(mainContainer, "mReposTab_dock2");
    auto *outer = layoutOn<QHBoxLayout>(mReposTab_dock2, "horizontalLayout_3", 0, QMargins(0, 0, 0, 0));
    // The same object name can mean different widgets in the two forms: mClickableWidget_4 is this
    // bar in the download form but the folder's bar in the sync form. Code shared by both should
    // therefore use the member, not the name.
    mRepoSummary = named<ClickableWidget>(mReposTab_dock2, isSync() ? "mClickableWidget_5" : "mClickableWidget_4");
    auto *row = layoutOn<QHBoxLayout>(mRepoSummary, isSync() ? "horizontalLayout_5" : "horizontalLayout_8", 0,
                                      QMargins(40, 20, 30, 20));
    lRepo2 = named<QLabel>(mRepoSummary, "lRepo2");
    fixSize(lRepo2, 54, 54);
    row->addWidget(lRepo2);
    auto *texts = layoutOn<QVBoxLayout>(nullptr, "verticalLayout_5", 4, QMargins(-1, 6, -1, 6));
    // A layout without a widget has no style to ask and reports 0 at its sides, so this replaces
    // the -1 values above with plain numbers and keeps 6 at the top and bottom.
    const QMargins defaults = QVBoxLayout().contentsMargins();
    texts->setContentsMargins(defaults.left(), 6, defaults.right(), 6);
    lFolderName2 = named<WrapLabel>(mRepoSummary, "lFolderName2");
    lFolderName2->setWordWrap(true);
    texts->addWidget(lFolderName2);
    lFolderMDate2 = named<WrapLabel>(mRepoSummary, "lFolderMDate2");
    texts->addWidget(lFolderMDate2);
    // The text column had no owner until here; adding it makes it part of the bar's layout.
    row->addLayout(texts);
    mRepoHide = named<QPushButton>(mRepoSummary, "mRepoHide");
    mRepoHide->setMinimumSize(0, 0);
    mRepoHide->setMaximumSize(24, 24);
    row->addWidget(mRepoHide);
    outer->addWidget(mRepoSummary);
    column->addWidget(mReposTab_dock2);
}

// Makes the chip of a chosen item: a clickable area with a name and a trash label. The chip is
// returned, and the inner widgets go back through the pointer arguments. Both panels use it and
// then overwrite the generic names "name", "trash" and "chipLayout" with their own.
QWidget *Ui_WizardLibraryForm::clearChip(QWidget *parent, const char *chipName, const char *clickName,
                                         const char *rowName, QLabel **nameLabel, QLabel **trashLabel,
                                         ClickableWidget **clickable)
{
    auto *chip = named<QWidget>(parent, chipName);
    chip->setMinimumSize(0, 0);
    auto *chipLayout = layoutOn<QHBoxLayout>(chip, "chipLayout", 0, QMargins(0, 0, 0, 0));
    *clickable = named<ClickableWidget>(chip, clickName);
    // The margins balance the trash column: 27 for the column plus 13 at the right equals the 40
    // at the left, so the name is centred in the whole chip. Change one of the three and the
    // others must follow.
    auto *row = layoutOn<QHBoxLayout>(*clickable, rowName, 0, QMargins(40, 5, 13, 5));
    *nameLabel = named<QLabel>(*clickable, "name");
    (*nameLabel)->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    (*nameLabel)->setMinimumSize(80, 0);
    (*nameLabel)->setAlignment(Qt::AlignCenter);
    // The Ignored width policy keeps a long name from widening the chip and, through it, the page;
    // the label takes what the row gives it, but at least 80.
    row->addWidget(*nameLabel);
    *trashLabel = named<QLabel>(*clickable, "trash");
    (*trashLabel)->setMinimumSize(27, 0);
    (*trashLabel)->setMaximumSize(27, QWIDGETSIZE_MAX);
    (*trashLabel)->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    (*trashLabel)->setMargin(0);
    // Aligned in its cell, the label keeps its own height; without that it fills the row's height.
    // Its content is vertically centred in both cases.
    if (isSync())
        row->addWidget(*trashLabel, 0, Qt::AlignVCenter);
    else
        row->addWidget(*trashLabel);
    chipLayout->addWidget(*clickable);
    return chip;
}

// Stacks the title row, the chosen library's block and the password block inside one clickable
// widget. The last two are separate widgets, mRepoName and mPass, so either can be hidden without
// leaving a hole in the column.
void Ui_WizardLibraryForm::setupRepoPanel(QVBoxLayout *column)
{
    mReposTab_dock = named<QWidget>(mainContainer, "mReposTab_dock");
    auto *dockLayout = layoutOn<QVBoxLayout>(mReposTab_dock, "mReposTab_dock_vl", 0, QMargins(0, 0, 0, 0));
    mRepoHeader = named<ClickableWidget>(mReposTab_dock, isSync() ? "mClickableWidget_1" : "mClickableWidget_3");
    auto *inner = layoutOn<QVBoxLayout>(mRepoHeader, "verticalLayout_9", 10, QMargins(30, 20, 30, 20));
    // The title row's widgets are children of mRepoHeader and the row joins that widget's layout,
    // as sectionTitle requires.
    inner->addLayout(sectionTitle(mRepoHeader, "title_1_hl", &lSelectOnline_num, "lSelectOnline_num",
                                  QSizePolicy::Maximum, &lSelectOnline, "lSelectOnline", &lISelectName,
                                  "lISelectName", &mSection1_rb, "mSection1_rb"));
    // Section 1 starts as the chosen one. The two radio buttons have different parents, so Qt's
    // automatic exclusion does not link them, and checking one does not by itself uncheck the
    // other.
    mSection1_rb->setChecked(true);

    mRepoName = named<QWidget>(mRepoHeader, "mRepoName");
    mRepoName->setMinimumSize(0, 90);
    // The download form caps the block at 120, so spare height goes elsewhere; in the sync form it
    // may grow.
    mRepoName->setMaximumSize(QWIDGETSIZE_MAX, isSync() ? QWIDGETSIZE_MAX : 120);
    auto *nameColumn = layoutOn<QVBoxLayout>(mRepoName, "verticalLayout_11", 12, QMargins(24, 10, 24, 16));
    lRepoName = named<QLabel>(mRepoName, "lRepoName");
    lRepoName->setAlignment(Qt::AlignCenter);
    nameColumn->addWidget(lRepoName);
    // The sync form wraps the chip's row in a widget of its own.
    QWidget *rowParent = isSync() ? named<QWidget>(mRepoName, "horizontalWidget_2") : mRepoName;
    // In the sync form the row is installed on its own widget. In the download form rowParent is
    // mRepoName, which already has nameColumn as its layout, so the row is made without an owner
    // and nested further down.
    auto *chipRow = isSync() ? layoutOn<QHBoxLayout>(rowParent, "horizontalLayout_8", 0, QMargins(0, 0, 0, 0))
                             : layoutOn<QHBoxLayout>(nullptr, "horizontalLayout_10", -1, QHBoxLayout().contentsMargins());
    chipRow->addItem(gap(50, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    // The names for the sync form are shifted: there mClickableWgt_4 names the inner layout, not a
    // widget, so a search for a widget of that name finds nothing.
    mClearRepoWidget = clearChip(rowParent, isSync() ? "mClearRepoWgt_Btn" : "mClearRepoWidget",
                                 isSync() ? "mClickableWgt_3" : "mClickableWgt_2",
                                 isSync() ? "mClickableWgt_4" : "horizontalLayout_12", &lClearRepoName,
                                 &lTrashIcon_2, &mRepoClear);
    // Both chips come out of clearChip with the same inner names; without these new ones, a
    // selector or a search by name could not tell the library's chip from the folder's.
    lClearRepoName->setObjectName("lClearRepoName");
    lTrashIcon_2->setObjectName("lTrashIcon_2");
    mClearRepoWidget->layout()->setObjectName(isSync() ? "horizontalLayout_9" : "horizontalLayout_11");
    chipRow->addWidget(mClearRepoWidget);
    chipRow->addItem(gap(50, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    // Must match the choice made when chipRow was created: a row with its own widget is added as
    // that widget, a free one as a layout, which also gives it its owner.
    if (isSync())
        nameColumn->addWidget(rowParent);
    else
        nameColumn->addLayout(chipRow);
    inner->addWidget(mRepoName);

    mPass = named<QWidget>(mRepoHeader, "mPass");
    mPass->setMinimumSize(0, 0);
    // The one layout kept in a member; the others are reached through their widgets or by name.
    mPass_vl = layoutOn<QVBoxLayout>(mPass, "mPass_vl", 12, QMargins(0, 0, 0, 0));
    passContainer = named<QWidget>(mPass, "passContainer");
    // Holds the password block at its natural height in the download form, so spare height does
    // not pull its lines apart.
    if (!isSync())
        passContainer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *passColumn = layoutOn<QVBoxLayout>(passContainer, "verticalLayout_4", 12, QMargins(0, 0, 0, 0));
    mLogo = named<QLabel>(passContainer, "mLogo");
    mLogo->setMinimumSize(0, 32);
    mLogo->setMaximumSize(QWIDGETSIZE_MAX, 32);
    mLogo->setAlignment(Qt::AlignCenter);
    passColumn->addWidget(mLogo);
    mPasswordLabel = named<QLabel>(passContainer, "mPasswordLabel");
    if (!isSync())
        mPasswordLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    mPasswordLabel->setFrameShadow(QFrame::Plain);
    mPasswordLabel->setLineWidth(0);
    mPasswordLabel->setAlignment(Qt::AlignCenter);
    passColumn->addWidget(mPasswordLabel);
    mPassword = named<PasswordEdit>(passContainer, "mPassword");
    mPassword->setEnabled(true);
    mPassword->setAutoFillBackground(false);
    // Typed characters are masked from the start.
    mPassword->setEchoMode(QLineEdit::Password);
    passColumn->addWidget(mPassword);
    mPass_vl->addWidget(passContainer);
    inner->addWidget(mPass);
    dockLayout->addWidget(mRepoHeader);
    column->addWidget(mReposTab_dock);
}

// The counterpart of setupRepoSummary for the folder, with a button that wraps its text in place
// of the two labels.
void Ui_WizardLibraryForm::setupFolderSummary(QVBoxLayout *column)
{
    mFolders_dock2 = named<QWidget>(mainContainer, "mFolders_dock2");
    auto *outer = layoutOn<QHBoxLayout>(mFolders_dock2, "horizontalLayout_4", 0, QMargins(0, 0, 0, 0));
    mFolderSummary = named<ClickableWidget>(mFolders_dock2, isSync() ? "mClickableWidget_4" : "mClickableWidget_2");
    auto *row = layoutOn<QHBoxLayout>(mFolderSummary, isSync() ? "mClickableWidget_2" : "horizontalLayout_5", 0,
                                      QMargins(40, 20, 30, 20));
    lFolder2 = named<QLabel>(mFolderSummary, "lFolder2");
    fixSize(lFolder2, 54, 54);
    row->addWidget(lFolder2);
    mClearFolderBtn2 = named<ClearFolderBtn>(mFolderSummary, "mClearFolderBtn2");
    // The button takes spare width but keeps its hinted height, so a long text does not make the
    // bar taller.
    mClearFolderBtn2->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mClearFolderBtn2->setMinimumSize(0, 0);
    row->addWidget(mClearFolderBtn2);
    // The Expanding gap can shrink to nothing, so in a narrow window the fixed one sets the
    // distance to the hide button: 25 in the sync form, 10 in the download form. With room to
    // spare, the Expanding gap and the button share it.
    if (isSync()) {
        row->addItem(gap(25, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
        row->addItem(gap(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    } else {
        row->addItem(gap(10, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        row->addItem(gap(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    }
    mFolderHide = named<QPushButton>(mFolderSummary, "mFolderHide");
    mFolderHide->setMinimumSize(0, 0);
    mFolderHide->setMaximumSize(24, 24);
    row->addWidget(mFolderHide);
    outer->addWidget(mFolderSummary);
    column->addWidget(mFolders_dock2);
}

// Stacks the title row and mPath, which holds the path field, the chosen folder's block and the
// drop area. Hiding mPath therefore folds the section down to its title.
void Ui_WizardLibraryForm::setupFolderPanel(QVBoxLayout *column)
{
    mFolders_dock = named<QWidget>(mainContainer, "mFolders_dock");
    mFolders_dock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    mFolders_dock->setMinimumSize(0, 0);
    mFolders_dock->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (!isSync())
        mFolders_dock->setAccessibleName("CustomWidget");
    auto *dockLayout = layoutOn<QVBoxLayout>(mFolders_dock, "mFolders_dock_vl", 0, QMargins(0, 0, 0, 0));
    mFolderHeader = named<ClickableWidget>(mFolders_dock, isSync() ? "mClickableWidget_3" : "mClickableWidget_1");
    auto *inner = layoutOn<QVBoxLayout>(mFolderHeader, "verticalLayout_10", 25, QMargins(30, 20, 30, 20));
    inner->addLayout(sectionTitle(mFolderHeader, "title_2_hl", &lSelectFolder_num, "lSelectFolder_num",
                                  QSizePolicy::Preferred, &lSelectFolder, "lSelectFolder", &lISelectFolder,
                                  "lISelectFolder", &mSection2_rb, "mSection2_rb"));
    // Starts unchecked, as section 1 is the one selected first.
    mSection2_rb->setChecked(false);

    mPath = named<QWidget>(mFolderHeader, "mPath");
    auto *path = layoutOn<QVBoxLayout>(mPath, "path_vl", -1, QMargins(0, 0, 0, 5));
    mDirectory = named<QLineEdit>(mPath, "mDirectory");
    path->addWidget(mDirectory);

    mFolderName = named<QWidget>(mPath, "mFolderName");
    mFolderName->setMinimumSize(0, 120);
    mFolderName->setMaximumSize(QWIDGETSIZE_MAX, isSync() ? QWIDGETSIZE_MAX : 120);
    auto *nameColumn = layoutOn<QVBoxLayout>(mFolderName, "verticalLayout_6", 12, QMargins(24, 10, 24, 10));
    lFolderName = named<QLabel>(mFolderName, "lFolderName");
    lFolderName->setAlignment(Qt::AlignCenter);
    nameColumn->addWidget(lFolderName);
    // The same two ways of hosting the chip's row as in setupRepoPanel: a widget of its own for
    // the sync form, a nested layout for the download form.
    QWidget *rowParent = isSync() ? named<QWidget>(mFolderName, "horizontalWidget") : mFolderName;
    auto *chipRow = isSync() ? layoutOn<QHBoxLayout>(rowParent, "horizontalLayout_7", 0, QMargins(0, 0, 0, 0))
                             : layoutOn<QHBoxLayout>(nullptr, "horizontalLayout_9", -1, QHBoxLayout().contentsMargins());
    // Fixed keeps exactly 50 on both sides of the chip; Preferred takes 50 as a wish and may give
    // way when the row is narrow.
    const QSizePolicy::Policy side = isSync() ? QSizePolicy::Preferred : QSizePolicy::Fixed;
    chipRow->addItem(gap(50, 20, side, QSizePolicy::Minimum));
    mClearFolderWidget = clearChip(rowParent, isSync() ? "mClearFolderWgt_Btn" : "mClearFolderWidget",
                                   isSync() ? "mClickableWgt_2" : "mClickableWgt_1",
                                   isSync() ? "mClickableWgt_1" : "horizontalLayout_7", &lClearFolderName_1,
                                   &lTrashIcon_1, &mFolderClear);
    // Spare width then goes to the chip rather than to the flexible gaps beside it. In the
    // download form the gaps are fixed, so the chip gets the rest anyway.
    if (isSync())
        mClearFolderWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    lClearFolderName_1->setObjectName("lClearFolderName_1");
    lTrashIcon_1->setObjectName("lTrashIcon_1");
    mClearFolderWidget->layout()->setObjectName("horizontalLayout_2");
    chipRow->addWidget(mClearFolderWidget);
    chipRow->addItem(gap(50, 20, side, QSizePolicy::Minimum));
    // Again tied to how chipRow was created above; both tests have to change together.
    if (isSync())
        nameColumn->addWidget(rowParent);
    else
        nameColumn->addLayout(chipRow);
    lFolderPath = named<QLabel>(mFolderName, "lFolderPath");
    // A path can be far longer than the page is wide. Ignoring the text's width keeps it from
    // widening the column; what does not fit is cut off.
    lFolderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lFolderPath->setAlignment(Qt::AlignCenter);
    nameColumn->addWidget(lFolderPath);
    path->addWidget(mFolderName);
    path->addItem(gap(20, 24, QSizePolicy::Minimum, QSizePolicy::Fixed));

    mDropArea = named<QWidget>(mPath, "mDropArea");
    // The area does not grow beyond the height its content asks for, so the space goes to the
    // other blocks.
    mDropArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *dropColumn = layoutOn<QVBoxLayout>(mDropArea, "verticalLayout_3", 0, QMargins(5, 5, 5, 5));
    // Made without an owner because mDropArea already has dropColumn, which takes the row over
    // below.
    auto *dropRow = layoutOn<QHBoxLayout>(nullptr, "horizontalLayout_6", -1, QHBoxLayout().contentsMargins());
    mDropInner = named<QFrame>(mDropArea, "mDropInner");
    mDropInner->setFrameShape(QFrame::StyledPanel);
    mDropInner->setFrameShadow(QFrame::Raised);
    auto *dropInner = layoutOn<QVBoxLayout>(mDropInner, "verticalLayout_7", 8, QMargins(32, 16, 32, 16));
    lFolderName3 = named<QLabel>(mDropInner, "lFolderName3");
    // The alignment keeps the label at its own width in the middle; without it, it would be
    // stretched across the frame.
    dropInner->addWidget(lFolderName3, 0, Qt::AlignHCenter);
    mSelectFolderBtn = named<QToolButton>(mDropInner, "mSelectFolderBtn");
    // A sheet set on the widget itself wins over the one it inherits, so an application style
    // cannot give this button another background by the same property.
    mSelectFolderBtn->setStyleSheet("background-color : transparent;");
    dropInner->addWidget(mSelectFolderBtn, 0, Qt::AlignHCenter);
    dropRow->addWidget(mDropInner);
    dropColumn->addLayout(dropRow);
    path->addWidget(mDropArea);
    // In the sync form the member stays null, so code shared by both pages has to test it first,
    // as retranslateUi does.
    if (!isSync()) {
        cantSyncText = named<QLabel>(mPath, "cantSyncText");
        cantSyncText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cantSyncText->setMinimumSize(80, 0);
        cantSyncText->setAlignment(Qt::AlignCenter);
        path->addWidget(cantSyncText);
    }
    inner->addWidget(mPath);
    dockLayout->addWidget(mFolderHeader);
    column->addWidget(mFolders_dock);
}

// Puts both buttons in one row at the end of the column. They are children of mainContainer, so
// they scroll with the content instead of staying in view.
void Ui_WizardLibraryForm::setupButtons(QVBoxLayout *column)
{
    auto *row = layoutOn<QHBoxLayout>(nullptr, "horizontalLayout", 6, QHBoxLayout().contentsMargins());
    // Drops the side margins and keeps the top and bottom ones, so the outer gaps start at the
    // edge of the column.
    const QMargins defaults = row->contentsMargins();
    row->setContentsMargins(0, defaults.top(), 0, defaults.bottom());
    // This and the two equal gaps below share the spare width evenly while the buttons keep their
    // own: 300 left over for the gaps gives 100 each.
    row->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mCacnelBtn = named<QPushButton>(mainContainer, "mCacnelBtn");
    row->addWidget(mCacnelBtn);
    row->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mSubmitBtn = named<QPushButton>(mainContainer, "mSubmitBtn");
    row->addWidget(mSubmitBtn);
    row->addItem(gap(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    column->addLayout(row);
}

// Can be called again after a change of language, but it then also resets the labels to their
// placeholder texts, so the page has to fill in the chosen library and folder again.
void Ui_WizardLibraryForm::retranslateUi(QWidget *page)
{
    // The translation is looked up under this context, so it must match the one in the translation
    // files; a text not found there appears as written here.
    const char *context = isSync() ? "WizardSync" : "Wizard_download";
    const auto tr = [context](const char *text) { return QCoreApplication::translate(context, text); };
    page->setWindowTitle(isSync() ? tr("Synchronize a library") : tr("Download a library"));
    mTitle->setText(isSync() ? tr("Compare the online library and local folders with each other")
                             : tr("Download and synchronize online directory"));
    // The casts give the list a single element type, which the loop needs. The texts are
    // placeholders for the page to replace, and because setText drops a label's pixmap, an image
    // for the trash labels has to be set after this.
    for (QLabel *label : {static_cast<QLabel *>(lFolderName2), static_cast<QLabel *>(lFolderMDate2),
                          lClearRepoName, lTrashIcon_2, lClearFolderName_1, lTrashIcon_1})
        label->setText(tr("TextLabel"));
    lRepo2->setText(QString());
    mRepoHide->setText(QString());
    lSelectOnline_num->setText(tr("1."));
    lSelectOnline->setText(tr("Select cloud directory"));
    lISelectName->setText(QString());
    mSection1_rb->setText(QString());
    lRepoName->setText(tr("Selected cloud directory"));
    mLogo->setText(QString());
    mPasswordLabel->setText(tr("Password for this directory:"));
    mPassword->setPlaceholderText(tr("Password"));
    lFolder2->setText(QString());
    mClearFolderBtn2->setText(tr("asdf x"));
    mFolderHide->setText(QString());
    lSelectFolder_num->setText(tr("2."));
    lSelectFolder->setText(tr("Select a local folder"));
    lISelectFolder->setText(QString());
    mSection2_rb->setText(QString());
    mDirectory->setPlaceholderText(tr("Path"));
    lFolderName->setText(tr("Selected Local Folder"));
    mClearRepoWidget->setAccessibleName(tr("ClearFolderButton"));
    mClearFolderWidget->setAccessibleName(tr("ClearFolderButton"));
    // The two spellings are separate source texts, so each needs its own translation.
    lFolderPath->setText(isSync() ? tr("Path") : tr("path"));
    lFolderName3->setText(tr("Select Other Folder"));
    mSelectFolderBtn->setText(QString());
    // Null in the sync form, where setupFolderPanel does not create it.
    if (cantSyncText)
        cantSyncText->setText(QString());
    mCacnelBtn->setText(tr("Back"));
    mSubmitBtn->setText(tr("Next"));
    // The controls without words of their own are named by their titles.
    mSection1_rb->setAccessibleName(lSelectOnline->text());
    // The accessible names are read back from the labels, so these lines must stay below the ones
    // that set the titles. The names then follow the language: the second radio button becomes
    // "Select a local folder" or its translation.
    nameInfoButton(lISelectName, lSelectOnline->text());
    mSection2_rb->setAccessibleName(lSelectFolder->text());
    nameInfoButton(lISelectFolder, lSelectFolder->text());
    mPassword->setAccessibleName(mPasswordLabel->text());
    // The path field has no label of its own, so a screen reader announces it by the section's
    // title.
    mDirectory->setAccessibleName(lSelectFolder->text());
}
