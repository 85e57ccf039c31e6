/*
 * Builds the settings window by hand: setupUi lays a title bar, a middle row and a bottom row into
 * one vertical layout, and the middle row puts a column of four buttons beside a stack of four
 * pages. Each setup method creates its widgets, stores them in the public members and hangs them
 * into a layout or stack made earlier, so the call order in setupUi matters. Texts are kept apart
 * in retranslateUi, which runs once everything exists. The small helpers at the top give spacers,
 * separator lines, number boxes and proxy fields a common look.
 */
#include "client/ui/settings/settings-dialog-form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <utility>

#include "client/widgets/password-edit.h"
#include "client/widgets/title-widget.h"
#include "client/widgets/form-parts.h"

namespace {

// Equal to Qt's QWIDGETSIZE_MAX, the default maximum size of a widget, so as a maximum width it
// leaves the width unbounded while the height beside it is capped.
constexpr int kNoLimit = 16777215;

// The Fixed vertical policy keeps the gap at the given height when the window grows, unlike the
// Expanding spacers that end the pages. It adds to the layout's own spacing: a gap of 20 in a
// layout spaced by 10 parts its neighbours by 30.
QSpacerItem *fixedGap(int height)
{
    return spacer(20, height, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

// Both strings are read as Latin-1, so they have to stay within that character set. The frame
// becomes a child of parent at once, but the caller still has to add it to a layout.
QFrame *line(QWidget *parent, const char *name, const char *styleSheet)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QLatin1String(name));
    frame->setStyleSheet(QLatin1String(styleSheet));
    frame->setFrameShape(QFrame::HLine);
    frame->setFrameShadow(QFrame::Sunken);
    return frame;
}

// The speed-limit and delete-threshold boxes: centred text, 0..100000 in 10s.
QSpinBox *countBox(QWidget *parent, const char *name)
{
    auto *box = named(new QSpinBox(parent), name);
    box->setAlignment(Qt::AlignCenter);
    // A new QSpinBox ranges from 0 to 99, so without this larger values would be clamped to 99.
    box->setMaximum(100000);
    // The step governs the arrows, keys and wheel only; a typed 15 is kept as it is.
    box->setSingleStep(10);
    return box;
}

// Widgets of the proxy grid keep to their size hint vertically.
template <typename W>
W *proxyCell(W *widget, const char *name)
{
    // Taking and returning W keeps the concrete type, so callers can store the result in a
    // QSpinBox or QLineEdit member without a cast.
    named(widget, name);
    // Minimum lets the widget grow wider than its hint, which the stretched field column needs;
    // Maximum caps its height at the hint.
    widget->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    return widget;
}

QLabel *proxyLabel(QWidget *parent, const char *name)
{
    auto *label = proxyCell(new QLabel(parent), name);
    label->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

// Shared by four separators of the advanced page. line2 and line3 pass their own strings with the
// same margins, so a change of margins has to be made in three places.
const char kLineStyle[] = "margin-left : 3px;\nmargin-right : 3px;";

} // namespace

// The order of steps is fixed by the members: tab_hl has to exist before the button column is
// added to it, mStackedWidget before the pages, and all fields before the buddy table and
// retranslateUi, which use their pointers. Reading a member before its setup method has run would
// use an unset pointer.
void Ui_SettingsDialog::setupUi(QDialog *SettingsDialog)
{
    // A name the caller has already given the dialog is kept.
    if (SettingsDialog->objectName().isEmpty())
        SettingsDialog->setObjectName(QStringLiteral("SettingsDialog"));
    // This is only the starting size; the user can still resize the dialog.
    SettingsDialog->resize(999, 793);

    // Constructed with the dialog as parent, this becomes the dialog's top-level layout, and
    // everything else is nested in it.
    verticalLayout_3 = named(new QVBoxLayout(SettingsDialog), "verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 0, 0, 0);
    titlewidget = named(new TitleWidget(SettingsDialog, false, false), "titlewidget");
    // Equal minimum and maximum heights pin the bar at 56 pixels however tall the window gets.
    titlewidget->setMinimumSize(QSize(0, 56));
    titlewidget->setMaximumSize(QSize(kNoLimit, 56));
    verticalLayout_3->addWidget(titlewidget);

    // Made without a parent; addLayout further down hands it to verticalLayout_3. Widgets that go
    // into it are therefore given the dialog or mButtonWidget as parent in their constructors.
    tab_hl = named(new QHBoxLayout(), "tab_hl");
    tab_hl->setSpacing(10);
    tab_hl->setContentsMargins(19, 30, 10, 10);
    setupButtonColumn(SettingsDialog);
    mStackedWidget = named(new QStackedWidget(SettingsDialog), "mStackedWidget");
    // The order of these four calls sets the page indexes: basic 0, advanced 1, language 2,
    // network 3. Code that selects a page by number depends on it.
    setupBasicPage();
    setupAdvancedPage();
    setupLanguagePage();
    setupNetworkPage();
    // The button column was added to tab_hl earlier, so the stack lands to its right and the
    // column stays on the left.
    tab_hl->addWidget(mStackedWidget);
    verticalLayout_3->addLayout(tab_hl);

    setupBottomRow(SettingsDialog);
    // A screen reader names each field by the label beside it.
    const std::pair<QLabel *, QWidget *> buddies[] = {
        {label_5, mDownloadSpinBox}, {label_4, mUploadSpinBox}, {mDefaultDownloadDirLabel, mDefaultDownloadDirEdit},
        {mConfigDirLabel, mConfigDirEdit}, {label_6, mDeleteConfirmSpinBox}, {mLanguageLabel, mLanguageComboBox},
        {mProxyMethodLabel, mProxyMethodComboBox}, {mProxyHostLabel, mProxyHost}, {mProxyPortLabel, mProxyPort},
        {mProxyUsernameLabel, mProxyUsername}, {mProxyPasswordLabel, mProxyPassword}};
    // The table holds copies of the pointers, so it can be a local that ends with this method; the
    // labels keep the link themselves.
    for (const auto &[label, field] : buddies)
        label->setBuddy(field);

    // Runs after all setup methods because it calls setText on widgets from every page and from
    // the bottom row.
    retranslateUi(SettingsDialog);
    // reject is virtual, so a dialog class that overrides it has its own version called here.
    QObject::connect(mCancelBtn, &QPushButton::clicked, SettingsDialog, &QDialog::reject);
    // Index 0 is the basic page, so the window opens there.
    mStackedWidget->setCurrentIndex(0);
    // Links slots of the dialog called on_<object name>_<signal> to child widgets with that object
    // name. It has to come after the widgets are named and the pages are in the stack, since it
    // searches the dialog's children.
    QMetaObject::connectSlotsByName(SettingsDialog);
}

// The buttons sit in the same order as the pages of the stack, but nothing here ties a button to
// its page; that link is left to the dialog's code. A page added or moved needs the same change in
// this column.
void Ui_SettingsDialog::setupButtonColumn(QDialog *dialog)
{
    mButtonColumnLayout = named(new QVBoxLayout(), "mButtonColumnLayout");
    mButtonColumnLayout->setSpacing(0);
    mButtonWidget = named(new QWidget(dialog), "mButtonWidget");
    // Maximum holds the block of buttons at its natural height, so spare height goes to the spacer
    // below it and the buttons don't spread apart.
    mButtonWidget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    verticalLayout_5 = named(new QVBoxLayout(mButtonWidget), "verticalLayout_5");
    verticalLayout_5->setSpacing(0);
    verticalLayout_5->setContentsMargins(0, 0, 0, 0);
    mBasicButt = named(new QPushButton(mButtonWidget), "mBasicButt");
    verticalLayout_5->addWidget(mBasicButt);
    mAdvancedButt = named(new QPushButton(mButtonWidget), "mAdvancedButt");
    mAdvancedButt->setAutoFillBackground(true);
    verticalLayout_5->addWidget(mAdvancedButt);
    mLanguageButt = named(new QPushButton(mButtonWidget), "mLanguageButt");
    verticalLayout_5->addWidget(mLanguageButt);
    mNetworkButt = named(new QPushButton(mButtonWidget), "mNetworkButt");
    verticalLayout_5->addWidget(mNetworkButt);
    mButtonColumnLayout->addWidget(mButtonWidget);
    // Takes up the remaining height and so keeps the buttons at the top of the column.
    verticalSpacer_buttons = spacer(20, 136, QSizePolicy::Minimum, QSizePolicy::Expanding);
    mButtonColumnLayout->addItem(verticalSpacer_buttons);
    tab_hl->addLayout(mButtonColumnLayout);
}

// The page is made without a parent and its contents are parented to it; adding it to the stack at
// the end gives the stack ownership. The other three pages are built the same way.
void Ui_SettingsDialog::setupBasicPage()
{
    mBasicTab = named(new QWidget(), "mBasicTab");
    verticalLayout = named(new QVBoxLayout(mBasicTab), "verticalLayout");
    verticalLayout->setSpacing(10);
    verticalLayout->setContentsMargins(30, 30, 30, 0);
    // Addresses of the members, so that the loop can store each new check box in its own field.
    // The order here is also the order on screen from top to bottom.
    QCheckBox **boxes[] = {&mHideMainWinCheckBox, &mNotifyCheckBox, &mSyncExtraTempFileCheckBox,
                           &mAutoLockFileCheckBox, &mAutoStartCheckBox, &mHideDockIconCheckBox,
                           &mFinderSyncCheckBox, &mShellExtCheckBox, &mHideWindowsIncompatibilityCheckBox};
    // Has to match boxes entry by entry. The loop runs to the size of boxes, so a box added there
    // without a name here would read past the end of this array, and swapped entries would give
    // widgets each other's object names.
    const char *names[] = {"mHideMainWinCheckBox", "mNotifyCheckBox", "mSyncExtraTempFileCheckBox",
                           "mAutoLockFileCheckBox", "mAutoStartCheckBox", "mHideDockIconCheckBox",
                           "mFinderSyncCheckBox", "mShellExtCheckBox", "mHideWindowsIncompatibilityCheckBox"};
    for (size_t i = 0; i < std::size(boxes); ++i) {
        *boxes[i] = named(new QCheckBox(mBasicTab), names[i]);
        verticalLayout->addWidget(*boxes[i]);
    }
    // Shown only when the build has the update check (settings-dialog.cpp).
    mUpdateCheckBox = named(new QCheckBox(mBasicTab), "mUpdateCheckBox");
    verticalLayout->addWidget(mUpdateCheckBox);
    verticalSpacer_basic1 = fixedGap(20);
    verticalLayout->addItem(verticalSpacer_basic1);
    line2 = line(mBasicTab, "line2", "margin-left : 3px;\n                margin-right : 3px;");
    verticalLayout->addWidget(line2);
    verticalSpacer_basic2 = fixedGap(10);
    verticalLayout->addItem(verticalSpacer_basic2);

    // Row 0 holds the download limit and row 1 the upload limit, labels in column 0 and boxes in
    // column 1. The explicit row numbers decide the place, not the order of the addWidget calls.
    gridLayout = named(new QGridLayout(), "gridLayout");
    gridLayout->setHorizontalSpacing(20);
    gridLayout->setVerticalSpacing(15);
    // A margin of -1 means the default, which is 0 for a layout nested in another; only the top
    // gets 5 pixels.
    gridLayout->setContentsMargins(-1, 5, -1, -1);
    label_5 = named(new QLabel(mBasicTab), "label_5");
    gridLayout->addWidget(label_5, 0, 0);
    label_4 = named(new QLabel(mBasicTab), "label_4");
    gridLayout->addWidget(label_4, 1, 0);
    mUploadSpinBox = countBox(mBasicTab, "mUploadSpinBox");
    gridLayout->addWidget(mUploadSpinBox, 1, 1);
    mDownloadSpinBox = countBox(mBasicTab, "mDownloadSpinBox");
    gridLayout->addWidget(mDownloadSpinBox, 0, 1);
    horizontalSpacer_limits = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    // Starts at row 0, column 2 and spans two rows and one column, so it soaks up the spare width
    // beside both boxes and keeps them next to their labels.
    gridLayout->addItem(horizontalSpacer_limits, 0, 2, 2, 1);
    verticalLayout->addLayout(gridLayout);
    // Shown only when no keyring keeps the passwords (settings-dialog.cpp).
    mSecretsNoticeLabel = named(new QLabel(mBasicTab), "mSecretsNoticeLabel");
    mSecretsNoticeLabel->setWordWrap(true);
    mSecretsNoticeLabel->setContentsMargins(0, 10, 0, 0);
    // An explicit hide survives the showing of the dialog, so the label stays out of sight until
    // setVisible(true) is called on it. While hidden it takes no room in the layout, its top
    // margin included.
    mSecretsNoticeLabel->setVisible(false);
    verticalLayout->addWidget(mSecretsNoticeLabel);
    // Pushes the contents to the top of the page when the window is taller than they need.
    verticalSpacer_basic3 = spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer_basic3);
    mStackedWidget->addWidget(mBasicTab);
}

// Stacks groups of settings from top to bottom, parted by a fixed gap, a separator line and mostly
// a second gap. Vertical order comes from the order of the calls on verticalLayout_2, so a new
// group has to be inserted together with its own gap and line.
void Ui_SettingsDialog::setupAdvancedPage()
{
    mAdvancedTab = named(new QWidget(), "mAdvancedTab");
    verticalLayout_2 = named(new QVBoxLayout(mAdvancedTab), "verticalLayout_2");
    verticalLayout_2->setSpacing(10);
    verticalLayout_2->setContentsMargins(30, 30, 30, 30);
    mAllowInvalidWorktreeCheckBox = named(new QCheckBox(mAdvancedTab), "mAllowInvalidWorktreeCheckBox");
    verticalLayout_2->addWidget(mAllowInvalidWorktreeCheckBox);
    mAllowRepoNotFoundCheckBox = named(new QCheckBox(mAdvancedTab), "mAllowRepoNotFoundCheckBox");
    verticalLayout_2->addWidget(mAllowRepoNotFoundCheckBox);
    mDisableVerifyHttpSyncCert = named(new QCheckBox(mAdvancedTab), "mDisableVerifyHttpSyncCert");
    verticalLayout_2->addWidget(mDisableVerifyHttpSyncCert);
    verticalSpacer_adv1 = fixedGap(12);
    verticalLayout_2->addItem(verticalSpacer_adv1);
    lineConfigTop = line(mAdvancedTab, "lineConfigTop", kLineStyle);
    verticalLayout_2->addWidget(lineConfigTop);
    verticalSpacer_adv2 = fixedGap(10);
    verticalLayout_2->addItem(verticalSpacer_adv2);

    horizontalLayout_openOfficeWith = named(new QHBoxLayout(), "horizontalLayout_openOfficeWith");
    horizontalLayout_openOfficeWith->setSpacing(12);
    mOpenOfficeWithLabel = named(new QLabel(mAdvancedTab), "mOpenOfficeWithLabel");
    horizontalLayout_openOfficeWith->addWidget(mOpenOfficeWithLabel);
    // The Expanding spacer between label and combo box pushes the label to the left edge and the
    // combo box to the right. The metadata row below uses the same arrangement.
    horizontalSpacer_office = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_openOfficeWith->addItem(horizontalSpacer_office);
    mOpenOfficeWithComboBox = named(new QComboBox(mAdvancedTab), "mOpenOfficeWithComboBox");
    horizontalLayout_openOfficeWith->addWidget(mOpenOfficeWithComboBox);
    verticalLayout_2->addLayout(horizontalLayout_openOfficeWith);
    verticalSpacer_adv3 = fixedGap(8);
    verticalLayout_2->addItem(verticalSpacer_adv3);
    lineBetweenOpenOfficeAndMetadata = line(mAdvancedTab, "lineBetweenOpenOfficeAndMetadata", kLineStyle);
    verticalLayout_2->addWidget(lineBetweenOpenOfficeAndMetadata);

    horizontalLayout_metadataCheck = named(new QHBoxLayout(), "horizontalLayout_metadataCheck");
    horizontalLayout_metadataCheck->setSpacing(12);
    mMetadataCheckLabel = named(new QLabel(mAdvancedTab), "mMetadataCheckLabel");
    horizontalLayout_metadataCheck->addWidget(mMetadataCheckLabel);
    horizontalSpacer_metadata = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_metadataCheck->addItem(horizontalSpacer_metadata);
    mMetadataCheckComboBox = named(new QComboBox(mAdvancedTab), "mMetadataCheckComboBox");
    horizontalLayout_metadataCheck->addWidget(mMetadataCheckComboBox);
    verticalLayout_2->addLayout(horizontalLayout_metadataCheck);
    verticalSpacer_adv4 = fixedGap(8);
    verticalLayout_2->addItem(verticalSpacer_adv4);
    lineBeforeDefaultDownloadDir = line(mAdvancedTab, "lineBeforeDefaultDownloadDir", kLineStyle);
    verticalLayout_2->addWidget(lineBeforeDefaultDownloadDir);
    verticalSpacer_adv5 = fixedGap(8);
    verticalLayout_2->addItem(verticalSpacer_adv5);

    mDefaultDownloadDirLabel = named(new QLabel(mAdvancedTab), "mDefaultDownloadDirLabel");
    verticalLayout_2->addWidget(mDefaultDownloadDirLabel);
    horizontalLayout_defaultDownloadDir = named(new QHBoxLayout(), "horizontalLayout_defaultDownloadDir");
    horizontalLayout_defaultDownloadDir->setSpacing(12);
    mDefaultDownloadDirEdit = named(new QLineEdit(mAdvancedTab), "mDefaultDownloadDirEdit");
    // Read-only blocks typing but not setText, so the shown path changes only through code, while
    // the user can still select and copy it.
    mDefaultDownloadDirEdit->setReadOnly(true);
    horizontalLayout_defaultDownloadDir->addWidget(mDefaultDownloadDirEdit);
    mDefaultDownloadDirBrowseButton = named(new QPushButton(mAdvancedTab), "mDefaultDownloadDirBrowseButton");
    // Stretch 0 with an alignment keeps the button at its own size and centred in the row, leaving
    // the spare width to the path field.
    horizontalLayout_defaultDownloadDir->addWidget(mDefaultDownloadDirBrowseButton, 0, Qt::AlignVCenter);
    verticalLayout_2->addLayout(horizontalLayout_defaultDownloadDir);
    mDefaultDownloadDirHelpLabel = named(new QLabel(mAdvancedTab), "mDefaultDownloadDirHelpLabel");
    // Wrapping keeps the long help text from forcing the page to be as wide as the whole sentence.
    mDefaultDownloadDirHelpLabel->setWordWrap(true);
    verticalLayout_2->addWidget(mDefaultDownloadDirHelpLabel);
    verticalSpacer_adv6 = fixedGap(12);
    verticalLayout_2->addItem(verticalSpacer_adv6);
    lineBetweenFolders = line(mAdvancedTab, "lineBetweenFolders", kLineStyle);
    verticalLayout_2->addWidget(lineBetweenFolders);
    verticalSpacer_adv7 = fixedGap(8);
    verticalLayout_2->addItem(verticalSpacer_adv7);

    mConfigDirLabel = named(new QLabel(mAdvancedTab), "mConfigDirLabel");
    verticalLayout_2->addWidget(mConfigDirLabel);
    horizontalLayout_configDir = named(new QHBoxLayout(), "horizontalLayout_configDir");
    horizontalLayout_configDir->setSpacing(12);
    mConfigDirEdit = named(new QLineEdit(mAdvancedTab), "mConfigDirEdit");
    // Same rule as for the download folder: the text is set by code and can't be typed.
    mConfigDirEdit->setReadOnly(true);
    horizontalLayout_configDir->addWidget(mConfigDirEdit);
    mConfigDirBrowseButton = named(new QPushButton(mAdvancedTab), "mConfigDirBrowseButton");
    horizontalLayout_configDir->addWidget(mConfigDirBrowseButton, 0, Qt::AlignVCenter);
    verticalLayout_2->addLayout(horizontalLayout_configDir);
    mConfigDirHelpLabel = named(new QLabel(mAdvancedTab), "mConfigDirHelpLabel");
    mConfigDirHelpLabel->setWordWrap(true);
    verticalLayout_2->addWidget(mConfigDirHelpLabel);
    verticalSpacer_adv8 = fixedGap(20);
    verticalLayout_2->addItem(verticalSpacer_adv8);
    line3 = line(mAdvancedTab, "line3", "margin-left : 3px;\n        margin-right : 3px;");
    verticalLayout_2->addWidget(line3);
    verticalSpacer_adv9 = fixedGap(10);
    verticalLayout_2->addItem(verticalSpacer_adv9);

    gridLayout_3 = named(new QGridLayout(), "gridLayout_3");
    gridLayout_3->setHorizontalSpacing(20);
    gridLayout_3->setVerticalSpacing(15);
    gridLayout_3->setContentsMargins(-1, 5, -1, -1);
    label_6 = named(new QLabel(mAdvancedTab), "label_6");
    gridLayout_3->addWidget(label_6, 0, 0, 1, 1, Qt::AlignVCenter);
    mDeleteConfirmSpinBox = countBox(mAdvancedTab, "mDeleteConfirmSpinBox");
    // Raises countBox's lower bound of 0, so the threshold can't be 0. Steps are clamped to this
    // bound: from 500 the arrows go down to 10 and then to 1, and from 1 up to 11.
    mDeleteConfirmSpinBox->setMinimum(1);
    // Works only because countBox has already raised the maximum; with the default maximum of 99
    // the value would be clamped to 99.
    mDeleteConfirmSpinBox->setValue(500);
    gridLayout_3->addWidget(mDeleteConfirmSpinBox, 0, 1, 1, 1, Qt::AlignVCenter);
    horizontalSpacer_delete = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    gridLayout_3->addItem(horizontalSpacer_delete, 0, 2, 2, 1);
    verticalLayout_2->addLayout(gridLayout_3);
    verticalSpacer_adv10 = spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_2->addItem(verticalSpacer_adv10);
    mStackedWidget->addWidget(mAdvancedTab);
}

// Holds a single row with no spacer in it, so label and combo box share the full width, unlike the
// rows of the advanced page.
void Ui_SettingsDialog::setupLanguagePage()
{
    mLanguageTab = named(new QWidget(), "mLanguageTab");
    languageTabLayout = named(new QVBoxLayout(mLanguageTab), "languageTabLayout");
    languageTabLayout->setContentsMargins(30, 30, 30, 30);
    languageLayout = named(new QHBoxLayout(), "languageLayout");
    mLanguageLabel = named(new QLabel(mLanguageTab), "mLanguageLabel");
    languageLayout->addWidget(mLanguageLabel);
    mLanguageComboBox = named(new QComboBox(mLanguageTab), "mLanguageComboBox");
    languageLayout->addWidget(mLanguageComboBox);
    languageTabLayout->addLayout(languageLayout);
    verticalSpacer_lang = spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    languageTabLayout->addItem(verticalSpacer_lang);
    mStackedWidget->addWidget(mLanguageTab);
}

// Places the fields by explicit grid rows: 1 type, 2 host, 3 port, 4 a gap, 5 the password check
// box, 6 a gap, 7 user name, 8 password. The widgets are created in another order, so read the row
// numbers, not the sequence of calls, when moving a field.
void Ui_SettingsDialog::setupNetworkPage()
{
    mNetworkTab = named(new QWidget(), "mNetworkTab");
    verticalLayout_4 = named(new QVBoxLayout(mNetworkTab), "verticalLayout_4");
    verticalLayout_4->setSpacing(0);
    verticalLayout_4->setContentsMargins(30, 30, 30, 0);
    gridLayout_2 = named(new QGridLayout(), "gridLayout_2");
    gridLayout_2->setSpacing(10);
    // Column 1 is the only one with a stretch factor, so the fields take the extra width and the
    // labels stay narrow.
    gridLayout_2->setColumnStretch(1, 1);

    mProxyUsernameLabel = proxyLabel(mNetworkTab, "mProxyUsernameLabel");
    // The user name and password rows start disabled, labels and fields alike, to agree with
    // mProxyRequirePassword, which starts unchecked. The check box isn't connected to them here,
    // so whoever toggles or loads it has to enable all four widgets together.
    mProxyUsernameLabel->setEnabled(false);
    gridLayout_2->addWidget(mProxyUsernameLabel, 7, 0);
    mProxyPortLabel = proxyLabel(mNetworkTab, "mProxyPortLabel");
    gridLayout_2->addWidget(mProxyPortLabel, 3, 0);
    mProxyHostLabel = proxyLabel(mNetworkTab, "mProxyHostLabel");
    gridLayout_2->addWidget(mProxyHostLabel, 2, 0);
    mProxyRequirePassword = proxyCell(new QCheckBox(mNetworkTab), "mProxyRequirePassword");
    // A height of 0 sets no minimum there; only the width is held to at least 240.
    mProxyRequirePassword->setMinimumSize(QSize(240, 0));
    gridLayout_2->addWidget(mProxyRequirePassword, 5, 1);
    mProxyUsername = proxyCell(new QLineEdit(mNetworkTab), "mProxyUsername");
    mProxyUsername->setEnabled(false);
    mProxyUsername->setMinimumSize(QSize(240, 0));
    gridLayout_2->addWidget(mProxyUsername, 7, 1);
    mProxyMethodLabel = proxyLabel(mNetworkTab, "mProxyMethodLabel");
    gridLayout_2->addWidget(mProxyMethodLabel, 1, 0);
    verticalSpacer_net1 = fixedGap(20);
    gridLayout_2->addItem(verticalSpacer_net1, 4, 1);
    mProxyPassword = proxyCell(new PasswordEdit(mNetworkTab), "mProxyPassword");
    mProxyPassword->setEnabled(false);
    mProxyPassword->setMinimumSize(QSize(240, 0));
    mProxyPassword->setEchoMode(QLineEdit::Password);
    gridLayout_2->addWidget(mProxyPassword, 8, 1);
    mProxyHost = proxyCell(new QLineEdit(mNetworkTab), "mProxyHost");
    mProxyHost->setMinimumSize(QSize(240, 0));
    gridLayout_2->addWidget(mProxyHost, 2, 1);
    mProxyPort = proxyCell(new QSpinBox(mNetworkTab), "mProxyPort");
    mProxyPort->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    // The highest 16-bit port number. Under the default maximum of 99 a port such as 8080 couldn't
    // be entered. The lower bound stays at 0.
    mProxyPort->setMaximum(65535);
    gridLayout_2->addWidget(mProxyPort, 3, 1);
    mProxyPasswordLabel = proxyLabel(mNetworkTab, "mProxyPasswordLabel");
    mProxyPasswordLabel->setEnabled(false);
    gridLayout_2->addWidget(mProxyPasswordLabel, 8, 0);
    mProxyMethodComboBox = proxyCell(new QComboBox(mNetworkTab), "mProxyMethodComboBox");
    mProxyMethodComboBox->setMinimumSize(QSize(246, 0));
    gridLayout_2->addWidget(mProxyMethodComboBox, 1, 1);
    verticalSpacer_net2 = fixedGap(10);
    gridLayout_2->addItem(verticalSpacer_net2, 6, 1);
    verticalLayout_4->addLayout(gridLayout_2);
    verticalSpacer_net3 = spacer(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_4->addItem(verticalSpacer_net3);
    mStackedWidget->addWidget(mNetworkTab);
}

// The Expanding spacers at both ends share the spare width equally, which centres the pair of
// buttons, while the Fixed one between them keeps their distance constant. Called last among the
// setup methods, it puts the row below the stack.
void Ui_SettingsDialog::setupBottomRow(QDialog *dialog)
{
    horizontalLayout = named(new QHBoxLayout(), "horizontalLayout");
    horizontalLayout->setSpacing(10);
    horizontalLayout->setContentsMargins(-1, 30, -1, 30);
    horizontalSpacer_left = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_left);
    mCancelBtn = named(new QPushButton(dialog), "mCancelBtn");
    horizontalLayout->addWidget(mCancelBtn);
    horizontalSpacer_middle = spacer(40, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_middle);
    mOkBtn = named(new QPushButton(dialog), "mOkBtn");
    mOkBtn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Maximum);
    // Caps the height at 50, twice the border radius of 25 in the style sheet below, so at full
    // height the ends of the button are half circles.
    mOkBtn->setMaximumSize(QSize(kNoLimit, 50));
    mOkBtn->setSizeIncrement(QSize(0, 40));
    mOkBtn->setStyleSheet(QStringLiteral("font-size: 14px;\nmin-height: 46px;\nmin-width: 121px;\nborder-radius: "
                                         "25px;\nqproperty-flat: true;\npadding: "
                                         "0;\nmargin: 0;"));
    horizontalLayout->addWidget(mOkBtn);
    horizontalSpacer_right = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_right);
    verticalLayout_3->addLayout(horizontalLayout);
}

// Only sets texts, so it can be called again after a change of language. Each call overwrites
// whatever the dialog's code has put into these texts since.
void Ui_SettingsDialog::retranslateUi(QDialog *SettingsDialog)
{
    // The context and the exact source text together form the lookup key, so changing either one
    // detaches existing translations. Where no translation is found, Qt returns the source text
    // itself.
    const auto tr = [](const char *text) { return QCoreApplication::translate("SettingsDialog", text, nullptr); };
    SettingsDialog->setWindowTitle(tr("Dialog"));
    // The leading spaces belong to the lookup key and are displayed, so translations have to carry
    // them too.
    mBasicButt->setText(tr("      Basic"));
    mAdvancedButt->setText(tr("      Advanced"));
    mLanguageButt->setText(tr("      Language"));
    mNetworkButt->setText(tr("      Network"));
    mHideMainWinCheckBox->setText(tr("Hide main window when started"));
    mNotifyCheckBox->setText(tr("Notify when libraries are synchronized"));
    mSyncExtraTempFileCheckBox->setText(tr("Enable sync temporary files of MSOffice/Libreoffice"));
    mAutoLockFileCheckBox->setText(tr("Automatically lock Office files"));
    // The %1 here and in the dock icon text is left unfilled. It has to be replaced after this
    // method returns, and again after each later call, because setText brings the placeholder
    // back.
    mAutoStartCheckBox->setText(tr("Auto start %1 after login"));
    mHideDockIconCheckBox->setText(tr("Hide %1 Icon from the dock"));
    mFinderSyncCheckBox->setText(tr("Enable FinderSync Extension"));
    mShellExtCheckBox->setText(tr("Enable Explorer Extension"));
    mHideWindowsIncompatibilityCheckBox->setText(tr("Hide Windows incompatibility paths Message"));
    mUpdateCheckBox->setText(tr("Check for new versions"));
    label_5->setText(tr("Download speed limit (KB/s):"));
    label_4->setText(tr("Upload speed limit (KB/s):"));
    mSecretsNoticeLabel->setText(tr("Passwords are stored unencrypted on this computer: no keyring (Secret Service) "
                                    "was found."));
    mAllowInvalidWorktreeCheckBox->setToolTip(tr("Keep syncing a library when its local folder\nhas been removed or "
                                                 "cannot be reached for another reason."));
    mAllowInvalidWorktreeCheckBox->setText(tr("Keep syncing a library when its local folder is missing"));
    mAllowRepoNotFoundCheckBox->setToolTip(tr("Keep syncing a library when the server\ncannot find it"));
    mAllowRepoNotFoundCheckBox->setText(tr("Keep syncing a library that the server cannot find"));
    mDisableVerifyHttpSyncCert->setText(tr("Do not verify server certificate in HTTPS syncing"));
    mOpenOfficeWithLabel->setText(tr("Open Office files with"));
    mMetadataCheckLabel->setText(tr("Metadata check"));
    mDefaultDownloadDirLabel->setText(tr("Default download folder"));
    mDefaultDownloadDirBrowseButton->setText(tr("Browse..."));
    mDefaultDownloadDirHelpLabel->setText(tr("default download folder used in the setup wizard"));
    mConfigDirLabel->setText(tr("Configuration directory"));
    mConfigDirBrowseButton->setText(tr("Browse..."));
    mConfigDirHelpLabel->setText(tr("Folder for the configuration and internal data of the zelvora Sync Client.\nA "
                                    "change is only necessary if the user folder is to be synchronized, which is not "
                                    "recommended!"));
    label_6->setText(tr("Ask before deleting more than"));
    // The suffix is display only: the box shows 500 files while value() still returns 500. The
    // leading space separates number and word.
    mDeleteConfirmSpinBox->setSuffix(tr(" files"));
    mLanguageLabel->setText(tr("Language (takes effect after a restart)"));
    mProxyUsernameLabel->setText(tr("Username:"));
    mProxyPortLabel->setText(tr("Port:"));
    mProxyHostLabel->setText(tr("Host:"));
    mProxyRequirePassword->setText(tr("Proxy server requires a password"));
    mProxyMethodLabel->setText(tr("Proxy Type:"));
    mProxyPasswordLabel->setText(tr("Password:"));
    mCancelBtn->setText(tr("Cancel"));
    mOkBtn->setText(tr("OK"));
}
