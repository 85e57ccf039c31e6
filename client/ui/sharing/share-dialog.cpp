/*
 * Runs a dialog of three stacked pages whose sections open one at a time. openSection is the hub:
 * it folds every section, then unfolds the requested one and starts its work, which is a
 * LinkSection for the external links, a request for the internal link, or a ShareTargets load for
 * users or groups. Results come back as signals that fill the form. One ShareTargets and its model
 * serve both share tables, so the group mode has to be set before a load. Changes of page, section
 * or link state end in adjustHeight, which lets the window grow but not shrink.
 */
#include "client/ui/sharing/share-dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainterPath>
#include <QTimer>

#include "client/api/api-error.h"
#include "client/api/requests-links.h"
#include "client/services/repo-service.h"
#include "client/ui/sharing/link-qr.h"
#include "client/ui/sharing/link-section.h"
#include "client/ui/sharing/section-click-filter.h"
#include "client/ui/sharing/share-dialog-style.h"
#include "client/ui/sharing/share-targets.h"
#include "client/ui/sharing/shared-items-model.h"
#include "client/ui/sharing/shared-items-view.h"
#include "client/ui/sharing/user-name-completer.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/paths.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/widgets/control-name.h"
#include "client/widgets/custom-size-grip.h"
#include "client/widgets/popup.h"

namespace {

constexpr int kSectionOpenDelayMsec = 300;
constexpr int kMinimumWidth = 800;
constexpr int kMinimumHeight = 510;
constexpr int kCopyOverlap = 60;

// The two icons are made on the first call and reused, since openSection sets one on every section
// each time it runs.
QIcon openIcon(bool open)
{
    static const QIcon opened(QStringLiteral(":/images/gui/drop_selectrd.png"));
    static const QIcon closed(QStringLiteral(":/images/gui/drop_unselectrd.png"));
    return open ? opened : closed;
}

// The table of a section's shares goes under its "Shared To" title (the
// fourth item of the section's layout), apart from it: the section's layout
// has no spacing of its own. The gap comes out of the one above the title
// (share-dialog-form.ui), so the table keeps its room.
void placeBelowSharedToTitle(QWidget *section, QWidget *table)
{
    constexpr int kTitleGap = 8;
    // The cast gives null for another kind of layout and is used unchecked, so the frame must have
    // a QVBoxLayout. The gap takes place 4, which is why the table goes to 5.
    auto *layout = qobject_cast<QVBoxLayout *>(section->layout());
    layout->insertSpacing(4, kTitleGap);
    layout->insertWidget(5, table);
}

} // namespace

ShareDialog::ShareDialog(const WindowServices &services, const Account &account, const QString &repoId,
                         const QString &repoName, const QString &path, bool isFile, OpenMode mode, QWidget *parent)
    : QDialog(parent), mServices(services), mAccount(account), mRepoId(repoId), mPath(path), mIsFile(isFile)
{
    setupUi(this);
    // Kept before the first applyTheme, which replaces the whole sheet. Each later theme is built
    // from this text, so sheets do not pile up.
    mFormStyle = styleSheet();
    markShareDialogRoles(*this);
    applyTheme();
    if (ColorManager *colors = themeColorManager())
        connect(colors, &ColorManager::themeChanged, this, &ShareDialog::applyTheme);
    mToast = new PopUp(this);
    // The numbers match the corner array in resizeEvent: 0 is top left, 1 top right, 2 bottom left
    // and 3 bottom right.
    for (int corner = 0; corner < 4; ++corner)
        mGrips[corner] = new CustomSizeGrip(this, corner, kMinimumWidth, kMinimumHeight);
    // The window itself keeps the grips' limits too (a desktop's own resize
    // ignores the grips): narrower, the sections scrolled sideways; lower,
    // the window showed its title and a strip of the page. Above that its
    // height follows the page shown and scrolls.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    lILDesktopLink->hide();
    mILDesktopLink->hide();
    mILDesktopCopy->hide();
    // A file keeps only its download link and its internal link.
    if (mIsFile)
        for (QWidget *page : {mDULpage, mULpage, mUSLpage, mGSLpage})
            page->hide();
    for (QComboBox *box : {mDLPermission, mDLLink})
        useFramelessPopup(box, true);
    for (QComboBox *box : {mUSLPermission, mGSLPermission, groupname_input_})
        useFramelessPopup(box, false);
    // The box is editable so that its text can be the link and not one of its entries; read-only
    // keeps the user from changing it.
    mDLLink->lineEdit()->setReadOnly(true);
    // The link runs under the copy button that lies over the combo box's end.
    mDLLink->lineEdit()->setTextMargins(0, 0, kCopyOverlap, 0);
    mDLLinkWidget->installEventFilter(this);

    // Null controls mark a section without a link form, and wantedHeight tests for that. The
    // pointers lead to members of this dialog, so they stay valid as long as it does.
    mSections = {{USER_SHARE, {&usl, nullptr}},         {GROUP_SHARE, {&gsl, nullptr}},
                 {INTERNAL_LINK, {&il, nullptr}},       {DOWNLOAD_LINK, {&dl, &dlControls}},
                 {UPLOAD_LINK, {&ul, &ulControls}},     {DOWNLOAD_UPLOAD_LINK, {&dul, &dulControls}}};
    const QHash<int, LinkSection::Kind> kinds = {{DOWNLOAD_LINK, LinkSection::DownloadLink},
                                                 {UPLOAD_LINK, LinkSection::UploadLink},
                                                 {DOWNLOAD_UPLOAD_LINK, LinkSection::DownloadUploadLink}};
    for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
        mLinkSections.insert(it.key(), new LinkSection(it.value(), account, repoId, path, this));

    // With no prompts object the answer is no, so a question that cannot be asked counts as
    // declined.
    auto confirm = [this](const QString &question) {
        return mServices.prompts && mServices.prompts->yesOrCancel(question, this);
    };
    // Starts in user mode; openSection switches the mode when a share section opens.
    mTargets = new ShareTargets(account, repoId, path, false, [this](const QString &t) { warn(t); }, confirm, this);
    mUserSharesView = createSharedItemsTable(this, mTargets->model());
    placeBelowSharedToTitle(mUSLFrame, mUserSharesView);
    // Both tables show the same model, so the rows belong to the mode loaded last and not to a
    // particular table.
    mGroupSharesView = createSharedItemsTable(this, mTargets->model());
    placeBelowSharedToTitle(mGSLFrame, mGroupSharesView);

    connectSections();

    // A library that the server lists as encrypted offers internal sharing only.
    const ServerRepo repo = RepoService::instance()->getRepo(repoId);
    if (repo.isValid() && repo.encrypted) {
        mBaseExtpage->hide();
        // The internal-share entry moves up into the first row.
        mBASEpage_layout->removeWidget(mBaseIntpage);
        // The hidden entry has to leave row 1 as well, and is parked in row 4. removeWidget only
        // detaches a widget from the layout; it does not delete it.
        mBASEpage_layout->removeWidget(mBaseExtpage);
        mBASEpage_layout->addWidget(mBaseIntpage, 1, 0);
        mBASEpage_layout->addWidget(mBaseExtpage, 4, 0);
    }

    label_green->setTextFormat(Qt::PlainText); // names from the server are never markup
    label_base->setTextFormat(Qt::PlainText);
    const QString shown = getBaseName(path.length() > 1 ? path : repoName);
    label_green->setText(shown.isEmpty() ? repoName : shown);
    lILIternalLink->setText(tr("Internal Link"));
    lILDesktopLink->setText(tr("Desktop Access Link:"));
    // An ordinary window: its QR window and boxes must be able to open above it.
    setWindowFlags((windowFlags() & ~Qt::WindowContextHelpButtonHint) | Qt::FramelessWindowHint);
    const QHash<QLabel *, QString> logos = {
        {dl.logo, "download-link-icon.png"},      {ul.logo, "upload-link-icon.png"},
        {dul.logo, "download-upload-link-icon.png"}, {il.logo, "internal-link-icon.png"},
        {usl.logo, "user-share-icon.png"},        {gsl.logo, "group-share-icon.png"},
        {baseExt.logo, "external-share-icon.png"}, {baseInt.logo, "internal-share-icon.png"}};
    for (auto it = logos.cbegin(); it != logos.cend(); ++it)
        it.key()->setPixmap(QPixmap(":/images/filebrowser/share-dialog/" + it.value()));

    // Comes after the wiring, because showPage runs openSection, which goes through the section
    // tables and fits the height.
    switch (mode) {
    case MODE_BASE: showPage(mBasepage); break;
    case MODE_EXTERNAL: showPage(mEXTpage); break;
    case MODE_INTERNAL: showPage(mINTpage); break;
    case MODE_EXTERNAL_DOWNLOAD_LINK:
        showPage(mEXTpage);
        // The dialog is the timer's context object, so no call arrives if it is destroyed within
        // the delay.
        QTimer::singleShot(kSectionOpenDelayMsec, this, &ShareDialog::showDownloadLinkWidget);
        break;
    }
}

ShareDialog::~ShareDialog() = default;

bool ShareDialog::isInProgress() const
{
    return mTargets->isInProgress();
}

void ShareDialog::warn(const QString &text)
{
    if (mServices.prompts)
        mServices.prompts->warning(text, this);
    else
        qWarning("%s", qUtf8Printable(text));
}

void ShareDialog::connectSections()
{
    connect(mCloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    for (auto it = mSections.cbegin(); it != mSections.cend(); ++it) {
        // Copied out because the lambdas run long after the iterator is gone.
        const int id = it.key();
        connect(it->form->textBtn, &QPushButton::clicked, this, [this, id] { openSection(id); });
        connect(it->form->iconBtn, &QPushButton::clicked, this, [this, id] { openSection(id); });
    }
    for (QPushButton *button : {baseExt.textBtn, baseExt.iconBtn})
        connect(button, &QPushButton::clicked, this, [this] { showPage(mEXTpage); });
    for (QPushButton *button : {baseInt.textBtn, baseInt.iconBtn})
        connect(button, &QPushButton::clicked, this, [this] { showPage(mINTpage); });
    for (QPushButton *button : {mEXTreturn, mEXTreturnicon, mINTreturn, mINTreturnicon})
        connect(button, &QPushButton::clicked, this, [this] { showPage(mBasepage); });
    for (QPushButton *button : {baseExt.iconBtn, baseInt.iconBtn})
        button->setIcon(QIcon(":/images/gui/drop_next.png"));
    // A return arrow: the closed-section icon beside "Return" read as an empty choice.
    for (QPushButton *button : {mEXTreturnicon, mINTreturnicon})
        button->setIcon(QIcon(":/images/filebrowser/share-dialog/return.png"));

    for (int id : {DOWNLOAD_LINK, UPLOAD_LINK, DOWNLOAD_UPLOAD_LINK})
        connectLinkSection(id);
    // A press on an empty part of a section toggles it like its header.
    for (auto it = mSections.cbegin(); it != mSections.cend(); ++it) {
        // The header buttons accept their own presses, so a click on one does not reach the page
        // as well and toggle the section twice. Each section has its own filter, as widgetClicked
        // does not say which widget was pressed.
        auto *filter = new SectionClickFilter(this);
        it->form->page->installEventFilter(filter);
        const int id = it.key();
        connect(filter, &SectionClickFilter::widgetClicked, this, [this, id] { openSection(id); });
    }
    for (auto [entry, page] : {std::pair<QWidget *, QWidget *>{mBaseExtpage, mEXTpage}, {mBaseIntpage, mINTpage}}) {
        auto *filter = new SectionClickFilter(this);
        entry->installEventFilter(filter);
        connect(filter, &SectionClickFilter::widgetClicked, this, [this, page = page] { showPage(page); });
    }
    // A new index puts the entry's own text into the edit, so the link is written over it. For a
    // link L, entry 0 shows L, entry 1 shows L?dl=1 and a later one L?raw=1.
    connect(mDLLink, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString link = mLinkSections[DOWNLOAD_LINK]->link();
        mDLLink->setEditText(index == 0 ? link : link + (index == 1 ? "?dl=1" : "?raw=1"));
    });
    // Only the user's choice reaches the server, for the link shown.
    connect(mDLPermission, &QComboBox::activated, this, [this](int index) {
        mLinkSections[DOWNLOAD_LINK]->changePermission(index == 0 ? LinkSection::PreviewAndDownload
                                                                  : LinkSection::PreviewOnly);
    });

    for (QPushButton *copy : {mILIternalCopy, mILDesktopCopy})
        nameIconControl(copy, tr("Copy to clipboard"));
    nameIconControl(mILQR, tr("Show the QR code"));
    connect(mILIternalCopy, &QPushButton::clicked, this,
            [this] { copyWithToast(mILIternalLink->text(), tr("The link is copied to the clipboard")); });
    connect(mILDesktopCopy, &QPushButton::clicked, this,
            [this] { copyWithToast(mILDesktopLink->text(), tr("The link is copied to the clipboard")); });
    mILQR->setIcon(QIcon(":/images/filebrowser/share-dialog/qr.svg"));
    connect(mILQR, &QPushButton::clicked, this, [this] { generateQr(INTERNAL_LINK, false); });
    connect(mILQR, &QRightClickButton::rightClicked, this, [this] { generateQr(INTERNAL_LINK, true); });

    connect(mTargets, &ShareTargets::status, mStatusText, &QLabel::setText);
    connect(mTargets, &ShareTargets::loadFailed, this, [this](const QString &message) {
        warn(message);
        // Without its groups the group section closes the whole dialog; a failed load in user mode
        // leaves it open.
        if (mTargets->groupMode())
            reject();
    });
    connect(mTargets, &ShareTargets::groupsLoaded, this, [this](const QList<DrovikGroup> &groups) {
        // The group section loads anew each time it is opened, so names from the last load would
        // otherwise appear twice. The edit is cleared afterwards too, because the first item added
        // becomes current and fills it.
        groupname_input_->clear();
        for (const DrovikGroup &group : groups)
            groupname_input_->addItem(group.name, group.id);
        groupname_input_->clearEditText();
    });
    connect(mTargets, &ShareTargets::sharesLoaded, this, [this] {
        // The signal does not name its section, so the mode at that moment picks the table. A row
        // that is already current is kept.
        SharedItemsTableView *view = mTargets->groupMode() ? mGroupSharesView : mUserSharesView;
        if (!view->currentIndex().isValid())
            view->setCurrentIndex(mTargets->model()->index(0, 0));
    });
    connect(mUSLShareBtn, &QPushButton::clicked, this, &ShareDialog::shareWithUser);
    connect(mGSLShareBtn, &QPushButton::clicked, this, &ShareDialog::shareWithGroup);
    connect(groupname_input_->lineEdit(), &QLineEdit::textChanged, this,
            [this](const QString &text) { mGSLShareBtn->setEnabled(!text.trimmed().isEmpty()); });
    // textEdited reports typing but not text set by code. Any typing after a user was picked
    // disables the button until Return confirms a picked user again.
    connect(username_input_, &QLineEdit::textEdited, this, [this] { mUSLShareBtn->setEnabled(false); });
}

void ShareDialog::connectLinkSection(int id)
{
    ShareFormLinkControls &c = *mSections[id].controls;
    LinkSection *section = mLinkSections[id];
    nameIconControl(c.linkCopy, tr("Copy to clipboard"));
    nameIconControl(c.qr, tr("Show the QR code"));
    if (c.link) {
        c.link->setReadOnly(true);
        // Capturing c by reference is sound after this function returns, because it refers to a
        // control struct that is a member of the dialog.
        connect(c.linkCopy, &QPushButton::clicked, this,
                [this, &c] { copyWithToast(c.link->text(), tr("The link is copied to the clipboard")); });
    } else {
        // Takes the text shown, so a "?dl=1" or "?raw=1" ending is copied too, whereas the QR code
        // is made from the plain link.
        connect(c.linkCopy, &QPushButton::clicked, this,
                [this] { copyWithToast(mDLLink->currentText(), tr("The link is copied to the clipboard")); });
    }
    c.qr->setIcon(QIcon(":/images/filebrowser/share-dialog/qr.svg"));
    connect(c.qr, &QPushButton::clicked, this, [this, id] { generateQr(id, false); });
    connect(c.qr, &QRightClickButton::rightClicked, this, [this, id] { generateQr(id, true); });
    connect(c.generate, &QPushButton::clicked, this, [this, id] { generateOrDelete(id); });
    for (auto [box, fields] : {std::pair<QCheckBox *, QList<QLineEdit *>>{c.usePasswd, {c.passFirst, c.passSecond}},
                               std::pair<QCheckBox *, QList<QLineEdit *>>{c.useTime, {c.time}}}) {
        for (QLineEdit *field : fields)
            field->hide();
        // The signal is clicked, not toggled, so setChecked from code would neither hide nor clear
        // the fields. Code that unticks a box has to use click(), as openSection does.
        connect(box, &QCheckBox::clicked, this, [this, fields = fields](bool on) {
            for (QLineEdit *field : fields) {
                field->setVisible(on);
                if (!on)
                    field->clear();
            }
            adjustHeight();
        });
    }
    connect(section, &LinkSection::changed, this, [this, id] { showLinkState(id); });
    connect(section, &LinkSection::failed, this, [this](const QString &message) { warn(message); });
    // For the section that is open this call is a toggle, so deleting its link folds it.
    connect(section, &LinkSection::removed, this, [this, id] { openSection(id); });
}

void ShareDialog::showLinkState(int id)
{
    ShareFormLinkControls &c = *mSections[id].controls;
    LinkSection *section = mLinkSections[id];
    // An empty link means that none exists, and this alone decides between the option fields and
    // the link row.
    const bool hasLink = !section->link().isEmpty();
    c.hidedPart->setVisible(!hasLink);
    for (QWidget *widget : {static_cast<QWidget *>(c.linkCopy), static_cast<QWidget *>(c.qr),
                            static_cast<QWidget *>(c.shareLabel)})
        widget->setVisible(hasLink);
    if (c.link) {
        c.link->setVisible(hasLink);
        c.link->setText(section->link());
        // A long link then shows its beginning and not its end.
        c.link->setCursorPosition(0);
    } else {
        mDLLinkWidget->setVisible(hasLink);
        // Back to the plain link. If the index was 0 already no signal follows, so the text is set
        // by hand as well.
        mDLLink->setCurrentIndex(0);
        mDLLink->setEditText(section->link());
        const QSignalBlocker quiet(mDLPermission); // showing the link's permission is no change
        mDLPermission->setCurrentIndex(section->permission() == LinkSection::PreviewOnly ? 1 : 0);
    }
    c.generate->setText(hasLink ? tr("Delete link") : tr("Generate link"));
    setDeleteLook(c.generate, hasLink);
    // While a request runs a second click must not create or delete again; the next changed signal
    // brings this line round once more.
    c.generate->setEnabled(!section->busy());
    adjustHeight();
}

void ShareDialog::generateOrDelete(int id)
{
    LinkSection *section = mLinkSections[id];
    // One button serves both actions, and the presence of a link decides which, in step with the
    // button text set by showLinkState.
    if (!section->link().isEmpty()) {
        section->remove();
        return;
    }
    const ShareFormLinkControls &c = *mSections[id].controls;
    LinkSection::Options options;
    // The values go along as entered, with both password fields; nothing is compared or converted
    // to a number here.
    options.usePassword = c.usePasswd->isChecked();
    options.password = c.passFirst->text();
    options.passwordAgain = c.passSecond->text();
    options.useExpiry = c.useTime->isChecked();
    options.expireDays = c.time->text();
    // The other two kinds have no permission box and keep the default of Options.
    if (id == DOWNLOAD_LINK)
        options.permission = mDLPermission->currentIndex() == 0 ? LinkSection::PreviewAndDownload
                                                                 : LinkSection::PreviewOnly;
    section->create(options);
}

void ShareDialog::copyWithToast(const QString &text, const QString &message)
{
    mToast->setPopupText(message);
    mToast->show();
    QApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

QString ShareDialog::plainLink(int id) const
{
    if (id == INTERNAL_LINK)
        return mILIternalLink->text();
    // value() gives null for an id without a link section, where the [] operator would insert an
    // empty entry.
    LinkSection *section = mLinkSections.value(id);
    return section ? section->link() : QString();
}

void ShareDialog::generateQr(int id, bool copy)
{
    const QString link = plainLink(id);
    if (!copy) {
        showLinkQr(link, this);
        return;
    }
    // The message appears only if the image was really copied.
    if (copyLinkQr(link)) {
        mToast->setPopupText(tr("The QR Image code is copied to the clipboard"));
        mToast->show();
    }
}

void ShareDialog::showPage(QWidget *page)
{
    // The page is switched before openSection runs, because wantedHeight measures by the current
    // page.
    mMainStack->setCurrentWidget(page);
    // A page change closes every section.
    mCurrentSection = -1;
    // NO_SECTION is not a key of mSections, so this folds everything, opens nothing and fits the
    // height to the new page.
    openSection(NO_SECTION);
}

// Works as a toggle. With UPLOAD_LINK open, asking for UPLOAD_LINK again leaves all sections
// folded, while asking for DOWNLOAD_LINK moves over to that one.
void ShareDialog::openSection(int section)
{
    for (auto it = mSections.cbegin(); it != mSections.cend(); ++it) {
        it->form->content->hide();
        it->form->iconBtn->setIcon(openIcon(false));
    }
    // Runs for every link section, open or not, so close() has to accept being called repeatedly.
    for (LinkSection *link : mLinkSections)
        link->close();
    if (section == mCurrentSection) {
        mCurrentSection = NO_SECTION;
        adjustHeight();
        return;
    }
    mCurrentSection = section;
    if (!mSections.contains(section)) {
        adjustHeight();
        return;
    }
    mSections[section].form->content->show();
    mSections[section].form->iconBtn->setIcon(openIcon(true));
    if (LinkSection *link = mLinkSections.value(section)) {
        ShareFormLinkControls &c = *mSections[section].controls;
        // click() and not setChecked(), because the clicked handler is what hides and clears the
        // fields. The section therefore opens without the password or expiry entered last time.
        for (QCheckBox *box : {c.usePasswd, c.useTime})
            if (box->isChecked())
                box->click();
        link->open();
        // Shows the state as it is right after open(); later changes arrive through the changed
        // signal.
        showLinkState(section);
        return;
    }
    adjustHeight();
    switch (section) {
    case INTERNAL_LINK: fetchSmartLink(); break;
    case USER_SHARE:
        // Has to come before load(), and the sharesLoaded handler also goes by this mode.
        mTargets->setGroupMode(false);
        username_input_->setPlaceholderText(tr("Enter user name or email address"));
        mUSLShareBtn->setEnabled(false);
        mUSLPermission->setCurrentIndex(0);
        // A new completer forgets the user picked last time. Deleting the old one also ends its
        // returnPressed connection, of which it is the context, so handlers do not add up with
        // each opening.
        delete mCompleter;
        mCompleter = new DrovikUserNameCompleter(mAccount, username_input_);
        connect(username_input_, &QLineEdit::returnPressed, mCompleter, [this] {
            if (mCompleter && !mCompleter->selectedUser().email.isEmpty())
                mUSLShareBtn->setEnabled(true);
        });
        mTargets->load();
        break;
    case GROUP_SHARE:
        mTargets->setGroupMode(true);
        groupname_input_->clearEditText();
        mGSLShareBtn->setEnabled(false);
        mGSLPermission->setCurrentIndex(0);
        mTargets->load();
        break;
    }
}

void ShareDialog::fetchSmartLink()
{
    auto *request = new GetSmartLinkRequest(mAccount, mRepoId, mPath, !mIsFile);
    // Held before it is sent, which also releases a request still running from an earlier opening
    // of the section.
    mSmartLinkRequest.reset(request);
    connect(request, &GetSmartLinkRequest::success, this, [this](const QString &smart, const QString &protocol) {
        // sender() is the request that answered, so a late reply from a replaced one cannot
        // overwrite the newer link.
        if (!mSmartLinkRequest.holds(sender()))
            return;
        // The request is deleted later and not at once, since its signal is still being delivered.
        mSmartLinkRequest.reset();
        mILIternalLink->setText(smart);
        mILIternalLink->setCursorPosition(0);
        mILDesktopLink->setText(protocol);
    });
    connect(request, &DrovikApiRequest::failed, this, [this](const ApiError &error) {
        if (!mSmartLinkRequest.holds(sender()))
            return;
        mSmartLinkRequest.reset();
        warn(tr("Failed to get link: %1").arg(error.toString()));
    });
    request->send();
}

void ShareDialog::shareWithUser()
{
    // The completer is made when the user section first opens; before that there is nobody to
    // share with.
    if (!mCompleter)
        return;
    mTargets->shareWithUser(mCompleter->selectedUser(), username_input_->text(),
                            mUSLPermission->currentIndex() == 0 ? READ_WRITE : READ_ONLY);
}

int ShareDialog::chosenGroupId() const
{
    const QString text = groupname_input_->currentText().trimmed();
    const int index = groupname_input_->currentIndex();
    // The entry's id counts only while the text still matches it, because typing does not have to
    // change the index.
    if (index >= 0 && groupname_input_->itemText(index) == text)
        return groupname_input_->itemData(index).toInt();
    const QList<DrovikGroup> named = mTargets->groupsNamed(text);
    // With two groups of the same name the text cannot tell them apart, so the result is 0, as it
    // is for an unknown name.
    return named.size() == 1 ? named.first().id : 0;
}

void ShareDialog::shareWithGroup()
{
    mTargets->shareWithGroup(chosenGroupId(), groupname_input_->currentText(),
                             mGSLPermission->currentIndex() == 0 ? READ_WRITE : READ_ONLY);
}

void ShareDialog::mousePressEvent(QMouseEvent *event)
{
    // The window is frameless and has no title bar of its own, so a press in this area starts
    // moving it.
    mDragging = labelContainer->geometry().contains(event->pos());
    mDragOrigin = event->globalPosition().toPoint();
    QDialog::mousePressEvent(event);
}

void ShareDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (mDragging) {
        // Global coordinates are needed, as local ones shift with the window. Each step moves it
        // by the distance since the last event: from x 100 to 130 is 30 to the right, and the next
        // step counts from 130.
        const QPoint now = event->globalPosition().toPoint();
        move(pos() + now - mDragOrigin);
        mDragOrigin = now;
    }
    QDialog::mouseMoveEvent(event);
}

void ShareDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeDownloadLinkControls();
    // At a width of 800 the right grips start at 790, so half of their 20 pixels lies beyond the
    // edge.
    const QPoint corners[4] = {{0, 0}, {width() - 10, 0}, {0, height() - 10}, {width() - 10, height() - 10}};
    for (int i = 0; i < 4; ++i)
        mGrips[i]->setGeometry(QRect(corners[i], QSize(20, 20)));
    // The rounded mask only: the window flags (frameless, on top) stay.
    QPainterPath path;
    // The mask has a fixed size in pixels, so it is cut anew on each resize; an old one would clip
    // a window that has grown.
    path.addRoundedRect(QRectF(rect()), 8.0, 8.0, Qt::AbsoluteSize);
    setMask(QRegion(path.toFillPolygon(QTransform()).toPolygon(), Qt::OddEvenFill));
}

bool ShareDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The link row gets its width only once shown; its children follow it.
    if (watched == mDLLinkWidget && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeDownloadLinkControls();
    return QDialog::eventFilter(watched, event);
}

void ShareDialog::placeDownloadLinkControls()
{
    // The copy button lies over the right end of the link-kind combo box,
    // left of its arrow, and stays visible above it.
    const int width = mDLLinkWidget->width();
    const int height = mDLLinkWidget->height();
    mDLLink->setGeometry(0, 0, width - 10, height);
    QPushButton *copy = dlControls.linkCopy;
    // In a row 700 wide and 40 high the box is 690 wide, and a copy button 24 high goes to x 606,
    // y 8.
    copy->move(width - 94, (height - copy->height()) / 2);
    copy->raise();
}

void ShareDialog::applyTheme()
{
    setStyleSheet(sharingStyleSheet(mFormStyle));
}

// Adds up fixed heights by page, open section and ticked options. A folder's download section
// without a link and with the password box ticked wants 550 + 90 + 190 + 120 = 950; once the link
// is shown it is 550 + 90 + 150 = 790.
int ShareDialog::wantedHeight() const
{
    const int base = mIsFile ? 250 : 550;
    QWidget *page = mMainStack->currentWidget();
    if (page == mEXTpage) {
        int wanted = base;
        // With no section open value() returns empty parts, whose null controls leave just the
        // base height.
        const SectionParts parts = mSections.value(mCurrentSection);
        if (mCurrentSection == DOWNLOAD_LINK)
            wanted += 90;
        if (parts.controls) {
            // isHidden tells the widget's own state, whereas isVisible would also be false while
            // the dialog itself is not yet on screen.
            if (!parts.controls->hidedPart->isHidden())
                wanted += 190 + (parts.controls->usePasswd->isChecked() ? 120 : 0)
                          + (parts.controls->useTime->isChecked() ? 50 : 0);
            else
                wanted += 150;
        }
        return wanted;
    }
    if (page == mINTpage) {
        if (mCurrentSection == USER_SHARE || mCurrentSection == GROUP_SHARE)
            return 800;
        // With the internal link open this is 550 + 170 = 720 for a folder and 250 + 170 = 420 for
        // a file.
        return base + (mCurrentSection == INTERNAL_LINK && !mILconntent->isHidden() ? 170 : 0);
    }
    return 550;
}

void ShareDialog::adjustHeight()
{
    int wanted = wantedHeight();
    // Without a main window the wanted height has no upper limit.
    if (MainWindow *main = mServices.window()) {
        QRect bounds = main->geometry();
        if (bounds.topLeft() == QPoint(0, 0))
            main->estimateGeometry(&bounds);
        // Keeps the lower edge within the main window. With the main window at 100 and 900 high
        // and the dialog at 250, at most 900 - (250 - 100) = 750 is left, so a wanted 800 becomes
        // 750.
        wanted = qMin(wanted, bounds.height() - (geometry().top() - bounds.top()));
    }
    // The present height is the lower bound, so folding a section or a limit from the main window
    // does not shrink a dialog that is already taller.
    const int height = qMax(wanted, this->height());
    if (height != this->height())
        resize(width(), height);
}
