/*
 * Builds the widgets of the download page in code and gives them their texts. setupUi() lays out a
 * title bar above a container, and the container takes the heading, the library panel, the folder
 * panel and the button row from top to bottom. The two panel steps add themselves to the
 * container's layout, so they depend on it being there and on the order of the calls. Texts come
 * last, through retranslateUi(), which needs all the widgets to exist. No widget is hidden and no
 * folder is handled here; that is left to the dialog using the form.
 */
#include "client/ui/library-setup/download-repo-dialog-form.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "client/ui/library-setup/clickable-widgets.h"
#include "client/widgets/control-name.h"
#include "client/widgets/title-widget.h"
#include "client/widgets/form-parts.h"

namespace {

// Looks texts up under the context "DownloadRepoDialog". Translations filed under another context
// are not found, and the English text is then shown as it stands.
QString downloadFormText(const char *text)
{
    return QCoreApplication::translate("DownloadRepoDialog", text);
}

} // namespace

// Meant to run once for each dialog, before any member is used, since it is what creates them.
// Widgets get the dialog or one of its children as parent, so Qt deletes them along with the
// dialog.
void Ui_DownloadRepoDialog::setupUi(QDialog *dialog)
{
    // A name the dialog already has is kept, because style sheet rules may refer to it.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName("DownloadRepoDialog");
    dialog->setEnabled(true);
    dialog->resize(400, 730); // its look comes from the application style sheet, per theme
    verticalLayout_2 = named(new QVBoxLayout(dialog), "verticalLayout_2");
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);
    titlewidget = named(new TitleWidget(dialog, false, false), "titlewidget");
    titlewidget->setMinimumSize(0, 56);
    // 16777215 is Qt's largest widget size and means no limit. With the minimum above, the bar is
    // fixed at 56 pixels high while its width stays free.
    titlewidget->setMaximumSize(16777215, 56);
    verticalLayout_2->addWidget(titlewidget);
    container = named(new QWidget(dialog), "container");
    verticalLayout = named(new QVBoxLayout(container), "verticalLayout");
    verticalLayout->setSpacing(6);
    verticalLayout->setContentsMargins(22, 24, 22, 42);
    mTitle = named(new QLabel(container), "mTitle");
    mTitle->setAlignment(Qt::AlignCenter);
    mTitle->setWordWrap(true);
    verticalLayout->addWidget(mTitle);
    verticalSpacer = spacer(20, 30, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout->addItem(verticalSpacer);
    // Each panel appends itself to verticalLayout, so the order of these two calls is their order
    // on the page. Both need container and verticalLayout to be set already.
    setupLibraryPanel();
    setupFolderPanel();
    verticalSpacer_4 = spacer(20, 36, QSizePolicy::Minimum, QSizePolicy::Fixed);
    verticalLayout->addItem(verticalSpacer_4);
    horizontalLayout = named(new QHBoxLayout(), "horizontalLayout");
    horizontalLayout->setSpacing(6);
    const QMargins m = horizontalLayout->contentsMargins();
    // Only the side margins are set to zero; top and bottom keep the values the layout had.
    horizontalLayout->setContentsMargins(0, m.top(), 0, m.bottom());
    // This spacer and the two after the buttons all expand, so the spare width is shared among the
    // left edge, the middle and the right edge and the buttons stay evenly spread.
    horizontalSpacer = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);
    mCacnelBtn = named(new QPushButton(container), "mCacnelBtn");
    horizontalLayout->addWidget(mCacnelBtn);
    horizontalSpacer_2 = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_2);
    mSubmitBtn = named(new QPushButton(container), "mSubmitBtn");
    horizontalLayout->addWidget(mSubmitBtn);
    horizontalSpacer_3 = spacer(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer_3);
    verticalLayout->addLayout(horizontalLayout);
    // Has no height of its own but takes up what is left over, which keeps the content at the top
    // when the dialog is taller than it needs.
    verticalSpacer_2 = spacer(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout->addItem(verticalSpacer_2);
    verticalLayout_2->addWidget(container);
    retranslateUi(dialog);
    // Connects slots of the dialog named in the on_object_signal pattern. It finds widgets by
    // object name, so it has to follow the naming of all of them.
    QMetaObject::connectSlotsByName(dialog);
}

// Places a square of 54 pixels on the left and two lines of text on the right. The first line
// wraps, so a long text makes the panel taller rather than wider.
void Ui_DownloadRepoDialog::setupLibraryPanel()
{
    mReposTab_dock2 = named(new QWidget(container), "mReposTab_dock2");
    horizontalLayout_3 = named(new QHBoxLayout(mReposTab_dock2), "horizontalLayout_3");
    horizontalLayout_3->setSpacing(25);
    horizontalLayout_3->setContentsMargins(25, 20, 30, 20);
    lRepo2 = named(new QLabel(mReposTab_dock2), "lRepo2");
    lRepo2->setFixedSize(54, 54);
    horizontalLayout_3->addWidget(lRepo2);
    verticalLayout_5 = named(new QVBoxLayout(), "verticalLayout_5");
    verticalLayout_5->setSpacing(4);
    const QMargins m = verticalLayout_5->contentsMargins();
    // Adds 6 pixels above and below the two lines and leaves the side margins as they were.
    verticalLayout_5->setContentsMargins(m.left(), 6, m.right(), 6);
    lFolderName2 = named(new WrapLabel(mReposTab_dock2), "lFolderName2");
    lFolderName2->setWordWrap(true);
    verticalLayout_5->addWidget(lFolderName2);
    lFolderMDate2 = named(new WrapLabel(mReposTab_dock2), "lFolderMDate2");
    verticalLayout_5->addWidget(lFolderMDate2);
    horizontalLayout_3->addLayout(verticalLayout_5);
    verticalLayout->addWidget(mReposTab_dock2);
}

// Stacks a title row over mPath, which holds the path field, the box for the chosen folder and the
// drop area. All three are created visible; showing only the fitting ones is up to the dialog.
void Ui_DownloadRepoDialog::setupFolderPanel()
{
    mFolders_dock = named(new QWidget(container), "mFolders_dock");
    mFolders_dock->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    mFolders_dock->setMinimumSize(0, 0);
    mFolders_dock->setMaximumSize(16777215, 16777215);
    mFolders_dock_vl = named(new QVBoxLayout(mFolders_dock), "mFolders_dock_vl");
    mFolders_dock_vl->setSpacing(25);
    mFolders_dock_vl->setContentsMargins(30, 20, 30, 20);
    title_2_hl = named(new QHBoxLayout(), "title_2_hl");
    title_2_hl->setSpacing(0);
    horizontalSpacer_5 = spacer(18, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    title_2_hl->addItem(horizontalSpacer_5);
    lSelectFolder = named(new WrapLabel(mFolders_dock), "lSelectFolder");
    lSelectFolder->setWordWrap(true);
    title_2_hl->addWidget(lSelectFolder);
    horizontalSpacer_6 = spacer(10, 20, QSizePolicy::Fixed, QSizePolicy::Minimum);
    title_2_hl->addItem(horizontalSpacer_6);
    lISelectFolder = named(new QPushButton(mFolders_dock), "lISelectFolder");
    lISelectFolder->setFixedSize(32, 32);
    title_2_hl->addWidget(lISelectFolder);
    mFolders_dock_vl->addLayout(title_2_hl);

    mPath = named(new QWidget(mFolders_dock), "mPath");
    path_vl = named(new QVBoxLayout(mPath), "path_vl");
    path_vl->setContentsMargins(0, 0, 0, 5);
    mDirectory = named(new QLineEdit(mPath), "mDirectory");
    // The path can be read and copied but not typed, so it changes only through code.
    mDirectory->setReadOnly(true);
    path_vl->addWidget(mDirectory);
    mFolderName = named(new QWidget(mPath), "mFolderName");
    mFolderName->setMinimumSize(0, 90);
    // Minimum and maximum together fix the height at 90. The margins of 10 and 20 and the spacing
    // of 12 leave 90 - 30 - 12 = 48 pixels for the label and the button row.
    mFolderName->setMaximumSize(16777215, 90);
    verticalLayout_6 = named(new QVBoxLayout(mFolderName), "verticalLayout_6");
    verticalLayout_6->setSpacing(12);
    verticalLayout_6->setContentsMargins(24, 10, 24, 20);
    lFolderName = named(new QLabel(mFolderName), "lFolderName");
    lFolderName->setAlignment(Qt::AlignCenter);
    verticalLayout_6->addWidget(lFolderName);
    horizontalLayout_2 = named(new QHBoxLayout(), "horizontalLayout_2");
    // Starts at zero width, like its twin after the button, so the two take no room when the row
    // is tight.
    horizontalSpacer_7 = spacer(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer_7);
    mClearFolderBtn = named(new QPushButton(mFolderName), "mClearFolderBtn");
    mClearFolderBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    horizontalLayout_2->addWidget(mClearFolderBtn);
    horizontalSpacer_8 = spacer(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout_2->addItem(horizontalSpacer_8);
    verticalLayout_6->addLayout(horizontalLayout_2);
    path_vl->addWidget(mFolderName);
    verticalSpacer_3 = spacer(20, 24, QSizePolicy::Minimum, QSizePolicy::Fixed);
    path_vl->addItem(verticalSpacer_3);
    mDropArea = named(new QWidget(mPath), "mDropArea");
    // The Maximum policy makes the preferred height the upper limit, so the drop area does not
    // grow into spare space in the panel.
    mDropArea->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    verticalLayout_3 = named(new QVBoxLayout(mDropArea), "verticalLayout_3");
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(5, 5, 5, 5);
    horizontalLayout_6 = named(new QHBoxLayout(), "horizontalLayout_6");
    mDropInner = named(new QFrame(mDropArea), "mDropInner");
    mDropInner->setFrameShape(QFrame::StyledPanel);
    mDropInner->setFrameShadow(QFrame::Raised);
    // Puts the hint text and the button side by side in the frame; the button's expanding policy
    // lets it take the spare room.
    horizontalLayout_7 = named(new QHBoxLayout(mDropInner), "horizontalLayout_7");
    horizontalLayout_7->setSpacing(8);
    horizontalLayout_7->setContentsMargins(32, 16, 32, 16);
    mDropFolderText = named(new QLabel(mDropInner), "mDropFolderText");
    mDropFolderText->setAlignment(Qt::AlignCenter);
    mDropFolderText->setWordWrap(true);
    horizontalLayout_7->addWidget(mDropFolderText);
    mSelectFolderBtn = named(new QPushButton(mDropInner), "mSelectFolderBtn");
    mSelectFolderBtn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mSelectFolderBtn->setFlat(true);
    horizontalLayout_7->addWidget(mSelectFolderBtn);
    horizontalLayout_6->addWidget(mDropInner);
    verticalLayout_3->addLayout(horizontalLayout_6);
    path_vl->addWidget(mDropArea);
    mFolders_dock_vl->addWidget(mPath);
    verticalLayout->addWidget(mFolders_dock);
}

// Only sets texts on existing widgets, so it can run again after a change of language. Doing so
// also resets the window title and the two library lines to the texts given here.
void Ui_DownloadRepoDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(downloadFormText("Frame"));
    mTitle->setText(downloadFormText("Download and synchronize online directory"));
    lRepo2->setText(QString());
    lFolderName2->setText(downloadFormText("TextLabel"));
    lFolderMDate2->setText(downloadFormText("TextLabel"));
    // Has to be set before the end of this method, where the title is read back to name other
    // controls.
    lSelectFolder->setText(downloadFormText("Select a local folder"));
    lISelectFolder->setText(QString());
    mDirectory->setPlaceholderText(downloadFormText("Path"));
    lFolderName->setText(downloadFormText("Selected Local Folder"));
    mClearFolderBtn->setText(downloadFormText("abcdefghijklmnopqrstu x"));
    mDropFolderText->setText(downloadFormText("Drop Folder to Sync"));
    mSelectFolderBtn->setText(downloadFormText("Select"));
    mCacnelBtn->setText(downloadFormText("Back"));
    mSubmitBtn->setText(downloadFormText("Next"));
    // The controls without words of their own are named by their titles.
    nameInfoButton(lISelectFolder, lSelectFolder->text());
    // A placeholder is no lasting name for the field, so screen readers are given the panel's
    // translated title instead.
    mDirectory->setAccessibleName(lSelectFolder->text());
}
