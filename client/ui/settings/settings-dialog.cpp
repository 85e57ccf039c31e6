/*
 * Runs the settings window from construction to the OK button. The constructor fills the combo
 * boxes before connecting signals, puts each page of the form into a scroll area and adds a title
 * bar and corner grips in place of the window frame. Each show event copies the stored settings
 * into the controls and then measures the minimum size, which a change of page layout also
 * triggers. Nothing the user edits is stored until OK, which validates first, saves second and
 * only then moves directories or offers a restart. The page index ties together the stack, the
 * button array and the icon names, so their order must agree.
 */
#include "client/ui/settings/settings-dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStackedWidget>

#include "client/api/account-manager.h"
#include "client/services/auto-update-service.h"
#include "client/services/configurator.h"
#include "client/services/language-manager.h"
#include "client/services/settings-manager.h"
#include "client/ui/settings/choose-office-dialog.h"
#include "client/ui/settings/settings-paths.h"
#include "client/ui/settings/settings-resources.h"
#include "client/ui/settings/settings-style.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/brand.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/widgets/custom-size-grip.h"
#include "client/widgets/password-edit.h"
#include "client/widgets/title-widget.h"
#include "zelvora-build-config.h"

namespace {

constexpr int kMinWidth = 600;
constexpr int kMinHeight = 400;
constexpr int kInitialHeight = 738;
constexpr int kPageCount = 4;
// Indexed by page number, in the same order as the button array in refreshPageButtons() and the
// numbers passed to showPage(). Adding a page means changing all of them together with kPageCount.
const char *const kPageIconNames[kPageCount] = {"basic", "advanced", "lang", "network"};

// A popup without the platform's frame, so the style sheet draws it.
void useFramelessPopup(QComboBox *box)
{
    // The view is replaced first, because the window flags below go to the popup window that holds
    // the current view.
    box->setView(new QListView(box));
    box->view()->window()->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    box->view()->window()->setAttribute(Qt::WA_TranslucentBackground);
}

Qt::CheckState checkState(bool on)
{
    return on ? Qt::Checked : Qt::Unchecked;
}

// These are the two kinds that need a host and port from the user; with no proxy or the system's
// there is nothing to enter.
bool isHttpOrSocks(int type)
{
    return type == SettingsManager::HttpProxy || type == SettingsManager::SocksProxy;
}

// Without an account the answer is no.
bool currentAccountIsPro(const AccountManager *accounts)
{
    return accounts && accounts->currentAccount().isPro();
}

} // namespace

SettingsDialog::SettingsDialog(const WindowServices &services, QWidget *parent) : QDialog(parent), mServices(services)
{
    ensureSettingsResources();
    setupUi(this);
    // A gap above the notice (a widget's own margins are not among its form's properties).
    mSecretsNoticeLabel->setContentsMargins(0, 10, 0, 0);
    useFramelessPopup(mLanguageComboBox);
    useFramelessPopup(mProxyMethodComboBox);
    setWindowTitle(tr("Settings"));
    mConfigDirEdit->setPlaceholderText(tr("Select a folder for .zelvora_config and .zelvora_data"));
    mDefaultDownloadDirEdit->setPlaceholderText(tr("Select a folder used by the setup wizard for downloads"));
    mAutoStartCheckBox->setText(tr("Auto start %1 after login").arg(brandName()));
    mHideDockIconCheckBox->setText(tr("Hide %1 icon from the dock").arg(brandName()));
    mStackedWidget->setCurrentIndex(0);
    // Must come before the connections below: the first item added to an empty combo box makes
    // index 0 current and emits currentIndexChanged, which would run the proxy handler before any
    // settings are loaded.
    setUpComboBoxes();

    connect(mProxyMethodComboBox, &QComboBox::currentIndexChanged, this,
            &SettingsDialog::showHideControlsBasedOnCurrentProxyType);
    connect(mProxyRequirePassword, &QCheckBox::stateChanged, this, &SettingsDialog::proxyRequirePasswordChanged);
    connect(mOkBtn, &QPushButton::clicked, this, &SettingsDialog::onOkBtnClicked);
    connect(mConfigDirBrowseButton, &QPushButton::clicked, this, &SettingsDialog::onBrowseConfigDirClicked);
    connect(mDefaultDownloadDirBrowseButton, &QPushButton::clicked, this,
            &SettingsDialog::onBrowseDefaultDownloadDirClicked);
    connect(mBasicButt, &QPushButton::clicked, this, &SettingsDialog::onBasicButtClicked);
    connect(mAdvancedButt, &QPushButton::clicked, this, &SettingsDialog::onAdvancedButtClicked);
    connect(mLanguageButt, &QPushButton::clicked, this, &SettingsDialog::onLanguageButtClicked);
    connect(mNetworkButt, &QPushButton::clicked, this, &SettingsDialog::onNetworkButtClicked);
    // clicked, not toggled: only the user's own check asks.
    connect(mDisableVerifyHttpSyncCert, &QCheckBox::clicked, this, &SettingsDialog::onDisableVerifyCertClicked);
    refreshPageButtons();

    titlewidget->setTitle(tr("Settings"));
    connect(titlewidget, &TitleWidget::closeClicked, this, &QDialog::reject);
    wrapPagesInScrollAreas();

    // Without the platform's frame, the title widget does the closing and the four grips the
    // resizing. Changing window flags hides a visible window, so this is done while the dialog has
    // not been shown yet.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setMinimumSize(kMinWidth, kMinHeight);
    resize(width(), kInitialHeight);
    // The second argument numbers the corner: 0 top left, 1 top right, 2 bottom left, 3 bottom
    // right. resizeEvent() puts each grip in its place.
    mTopLeftGrip = new CustomSizeGrip(this, 0, kMinWidth, kMinHeight);
    mTopRightGrip = new CustomSizeGrip(this, 1, kMinWidth, kMinHeight);
    mBottomLeftGrip = new CustomSizeGrip(this, 2, kMinWidth, kMinHeight);
    mBottomRightGrip = new CustomSizeGrip(this, 3, kMinWidth, kMinHeight);

    applyTheme();
    // With no color manager the style sheet set just above simply stays.
    if (ColorManager *colors = themeColorManager())
        connect(colors, &ColorManager::themeChanged, this, &SettingsDialog::applyTheme);
}

void SettingsDialog::showUnencryptedSecretsNotice()
{
    mSecretsNoticeLabel->setVisible(true);
}

void SettingsDialog::applyTheme()
{
    setStyleSheet(settingsDialogStyleSheet());
}

void SettingsDialog::setUpComboBoxes()
{
    mLanguageComboBox->addItems(languageDisplayNames());
    useFramelessPopup(mOpenOfficeWithComboBox);
    mOpenOfficeWithComboBox->addItems(ChooseOfficeDialog::modeNames());
    // The item index is used directly as the proxy type, both when loading and in the change
    // handler, so this order must follow the type values in SettingsManager.
    mProxyMethodComboBox->addItems({tr("None"), tr("HTTP proxy"), tr("SOCKS5 proxy"), tr("System proxy")});
}

// Swaps each page of the stack for a scroll area holding that page. The index is taken before the
// page is removed and reused for the insertion, so page numbers 0 to 3 mean the same afterwards.
void SettingsDialog::wrapPagesInScrollAreas()
{
    const int current = mStackedWidget->currentIndex();
    for (QWidget *page : {mBasicTab, mAdvancedTab, mLanguageTab, mNetworkTab}) {
        const int index = mStackedWidget->indexOf(page);
        // A page that is not directly in the stack is left alone.
        if (index < 0)
            continue;
        // Removing a page from the stack does not delete it; setWidget() below hands it to the
        // scroll area, which owns it from then on.
        mStackedWidget->removeWidget(page);
        auto *area = new QScrollArea(mStackedWidget);
        // The page follows the width of the area, which matters because the horizontal scroll bar
        // is switched off.
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        area->viewport()->setAutoFillBackground(false);
        page->setAutoFillBackground(false);
        area->setWidget(page);
        mStackedWidget->insertWidget(index, area);
        // Layout requests go to the page, not to the dialog, so the filter is what tells
        // fitMinimumSize() that rows were shown or hidden.
        page->installEventFilter(this);
    }
    mStackedWidget->setCurrentIndex(current); // removing the current page moved it
}

void SettingsDialog::showDialog()
{
    show();
    raise();
    activateWindow();
}

// Only the languages that ship: a code without a country ("en") names the
// language alone.
QStringList SettingsDialog::languageDisplayNames()
{
    const LanguageManager *languages = LanguageManager::instance();
    QStringList names{QStringLiteral("-- System --")};
    const QList<QLocale> locales = languages->getLanguages();
    // Slot 0 is the system entry already in the list, so the loop starts at 1 and a list index
    // equals the language slot. showEvent() relies on this when it selects the saved language.
    for (int slot = 1; slot < locales.size(); ++slot) {
        const QString language = QLocale::languageToString(locales.at(slot).language());
        if (!languages->languageCode(slot).contains(QLatin1Char('_'))) {
            names << language;
            continue;
        }
        // A code such as "pt_BR" becomes "Portuguese - Brazil". For Chinese the script is named in
        // place of the country, so "zh_CN" reads "Chinese - Simplified".
        QString country = QLocale::territoryToString(locales.at(slot).territory());
        if (country == QLatin1String("China"))
            country = QStringLiteral("Simplified");
        else if (country == QLatin1String("Taiwan"))
            country = QStringLiteral("Traditional");
        names << QStringLiteral("%1 - %2").arg(language, country);
    }
    return names;
}

void SettingsDialog::refreshPageButtons()
{
    QPushButton *buttons[kPageCount] = {mBasicButt, mAdvancedButt, mLanguageButt, mNetworkButt};
    for (int i = 0; i < kPageCount; ++i) {
        if (i != mStackedWidget->currentIndex()) {
            // An empty sheet removes the highlight, and the button falls back to the style sheet
            // of the dialog.
            buttons[i]->setStyleSheet(QString());
            continue;
        }
        // Only the ends of the column get a rounded outer edge: page 0 at the top, page 3 at the
        // bottom. The middle buttons add nothing.
        QString extra;
        if (i == 0)
            extra = QStringLiteral("    border-top: 2px solid #eee;\n    border-top-left-radius: 24px;\n"
                                   "    border-top-right-radius: 24px;\n");
        else if (i == kPageCount - 1)
            extra = QStringLiteral("    border-bottom: 2px solid #eee;\n    border-bottom-left-radius: 24px;\n"
                                   "    border-bottom-right-radius: 24px;\n");
        // The page's own button: the brand green, with text and icon
        // dark enough to read on it.
        const QString sheet = QStringLiteral("QPushButton\n{\n    color: <ZelvoTextColor>;\n"
                                             "    background: <ZelvoColor>;\n"
                                             "    qproperty-icon: url(:/images/svg/settings-%1-active.svg);\n"
                                             "    border-left: 2px solid #eee;\n"
                                             "    border-right: 2px solid #eee;\n%2}\n");
        // Both values go in with a single arg() call, so the inserted text is not searched for
        // placeholders again. For page 3 the icon becomes settings-network-active.svg. The color
        // names in angle brackets are untouched by arg() and are left to themedStyleSheet().
        buttons[i]->setStyleSheet(themedStyleSheet(sheet.arg(QLatin1String(kPageIconNames[i]), extra)));
    }
}

void SettingsDialog::showPage(int index)
{
    // The index is set first because refreshPageButtons() reads the current page from the stack.
    mStackedWidget->setCurrentIndex(index);
    refreshPageButtons();
}

void SettingsDialog::onBasicButtClicked()
{
    showPage(0);
}

void SettingsDialog::onAdvancedButtClicked()
{
    showPage(1);
}

void SettingsDialog::onLanguageButtClicked()
{
    showPage(2);
}

void SettingsDialog::onNetworkButtClicked()
{
    showPage(3);
}

void SettingsDialog::showEvent(QShowEvent *event)
{
    // Decided at each showing, as the current account may have changed since the last one.
    mAutoLockFileCheckBox->setVisible(currentAccountIsPro(mServices.accounts));
    loadControls();
    loadProxyControls();
    // A saved language that is not in the table runs as the system's.
    const int language = LanguageManager::instance()->preferredLanguage();
    mLanguageComboBox->setCurrentIndex(language >= 0 && language < mLanguageComboBox->count() ? language : 0);
    // Comes after the controls are loaded, because the proxy type decides which rows are visible
    // and so how much room the pages need.
    fitMinimumSize();
    QDialog::showEvent(event);
}

// The pages scroll up and down only: the window is never narrower than
// its widest page (with room for the scroll bar) nor lower than the list
// of pages and the buttons. Measured once the style sheet has set the
// fonts, and again when a page's rows change (the proxy fields).
void SettingsDialog::fitMinimumSize()
{
    for (int i = 0; i < mStackedWidget->count(); ++i) {
        if (auto *area = qobject_cast<QScrollArea *>(mStackedWidget->widget(i)))
            area->setMinimumWidth(area->widget()->minimumSizeHint().width() +
                                  area->verticalScrollBar()->sizeHint().width());
    }
    // expandedTo() takes the larger value in each direction: a layout that needs 520 by 450 gives
    // a minimum of 600 by 450.
    setMinimumSize(layout()->minimumSize().expandedTo(QSize(kMinWidth, kMinHeight)));
}

bool SettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    // While the dialog is hidden there is no need to measure, since showEvent() does it anyway.
    // The event is only observed: the base class decides the result, so the page still gets its
    // layout request.
    if (event->type() == QEvent::LayoutRequest && isVisible())
        fitMinimumSize();
    return QDialog::eventFilter(watched, event);
}

void SettingsDialog::loadControls()
{
    const SettingsManager *settings = mServices.settings;
    mHideMainWinCheckBox->setCheckState(checkState(settings->hideMainWindowWhenStarted()));
    mAllowInvalidWorktreeCheckBox->setCheckState(checkState(settings->allowInvalidWorktree()));
    mSyncExtraTempFileCheckBox->setCheckState(checkState(settings->syncExtraTempFile()));
    mAutoLockFileCheckBox->setCheckState(checkState(settings->autoLockFile()));
    mAllowRepoNotFoundCheckBox->setCheckState(checkState(settings->allowRepoNotFoundOnServer()));
    mDisableVerifyHttpSyncCert->setCheckState(checkState(settings->disableVerifyCertificate()));
    mAutoStartCheckBox->setCheckState(checkState(settings->autoStart()));
    mFinderSyncCheckBox->hide();
    mHideWindowsIncompatibilityCheckBox->hide();
    mShellExtCheckBox->setCheckState(checkState(settings->shellExtensionEnabled()));
#ifndef Q_OS_WIN
    // Only Windows has an Explorer for the extension to plug into; the
    // stored choice is kept as it is.
    mShellExtCheckBox->hide();
#endif
    // The state is loaded although the box is hidden, so the control still mirrors the stored
    // value.
    mHideDockIconCheckBox->setCheckState(checkState(settings->hideDockIcon()));
    mHideDockIconCheckBox->hide();
    mNotifyCheckBox->setCheckState(checkState(settings->notify()));
    // Updates come from the distribution unless the build has the check.
    mUpdateCheckBox->setVisible(ZELVORA_UPDATE_CHECK);
    // An ordinary condition rather than a preprocessor one, so this line is compiled in every
    // build but the update service is not asked when the check is off.
    if (ZELVORA_UPDATE_CHECK)
        mUpdateCheckBox->setCheckState(checkState(AutoUpdateService::instance()->autoUpdateEnabled()));
    mDownloadSpinBox->setValue(settings->downloadLimit());
    mUploadSpinBox->setValue(settings->uploadLimit());
    mDeleteConfirmSpinBox->setValue(settings->deleteConfirmThreshold());
    // The stored mode serves as the list index, so ChooseOfficeDialog::modeNames() must keep the
    // order of the mode values.
    mOpenOfficeWithComboBox->setCurrentIndex(settings->getOfficeOpenMode());
    mMetadataCheckBox->setCheckState(checkState(settings->metadataCheckEnabled()));
    // Paths are shown with the platform's separators; targetConfigLocation() normalizes the text
    // again when it is read back.
    mConfigDirEdit->setText(QDir::toNativeSeparators(currentConfigLocation()));
    mDefaultDownloadDirEdit->setText(QDir::toNativeSeparators(currentDownloadDir()));
}

void SettingsDialog::loadProxyControls()
{
    const SettingsManager::ProxyConfig proxy = mServices.settings->getProxyConfig();
    // Called directly because setCurrentIndex() emits nothing when the index stays the same, which
    // would leave the rows with the wrong visibility. The handler may fill empty fields from
    // remembered values, so the saved host and port are written after it and win.
    showHideControlsBasedOnCurrentProxyType(proxy.type);
    mProxyMethodComboBox->setCurrentIndex(proxy.type);
    mProxyHost->setText(proxy.host);
    mProxyPort->setValue(proxy.port);
    mProxyUsername->setText(proxy.username);
    mProxyPassword->setText(proxy.password);
    // There is no separate flag in use here: a saved user name is what marks the proxy as needing
    // a login.
    if (!proxy.username.isEmpty())
        mProxyRequirePassword->setCheckState(Qt::Checked);
}

void SettingsDialog::showHideControlsBasedOnCurrentProxyType(int type)
{
    // For the other types all nine widgets are hidden and the method ends before reading
    // remembered values. The texts in the fields are kept.
    const bool detailed = isHttpOrSocks(type);
    for (QWidget *widget : std::initializer_list<QWidget *>{
             mProxyHostLabel, mProxyHost, mProxyPortLabel, mProxyPort, mProxyRequirePassword, mProxyUsernameLabel,
             mProxyUsername, mProxyPasswordLabel, mProxyPassword})
        widget->setVisible(detailed);
    if (!detailed)
        return;
    // The endpoint last used with this kind of proxy fills empty fields only.
    const QString prefix = type == SettingsManager::HttpProxy ? QStringLiteral("http") : QStringLiteral("socks");
    // The default constructor opens the store named by the application's organization and name.
    // The keys depend on the type: an HTTP proxy reads http_proxy_host and http_proxy_port, a
    // SOCKS proxy the same names with "socks".
    QSettings settings;
    settings.beginGroup(QStringLiteral("SettingsDialog"));
    const QString hostKey = prefix + QStringLiteral("_proxy_host");
    const QString portKey = prefix + QStringLiteral("_proxy_port");
    if (mProxyHost->text().trimmed().isEmpty() && settings.contains(hostKey))
        mProxyHost->setText(settings.value(hostKey).toString());
    // Port 0 counts as not filled in; any other number is kept when the user switches between the
    // two types.
    if (mProxyPort->value() == 0 && settings.contains(portKey))
        mProxyPort->setValue(settings.value(portKey).toInt());
}

void SettingsDialog::proxyRequirePasswordChanged(int state)
{
    // Clearing the box only disables the login fields; what was typed stays in them.
    const bool enabled = state == Qt::Checked;
    mProxyUsername->setEnabled(enabled);
    mProxyUsernameLabel->setEnabled(enabled);
    mProxyPassword->setEnabled(enabled);
    mProxyPasswordLabel->setEnabled(enabled);
}

void SettingsDialog::onDisableVerifyCertClicked(bool checked)
{
    // Turning verification back on needs no confirmation.
    if (!checked)
        return;
    const QString question =
        tr("Without certificate checks the client cannot tell your server from an impostor: anyone on the network "
           "between you and the server can read and change your files and steal your login.\n\n"
           "Turn off certificate checks anyway?");
    // The box is already checked when clicked arrives, so a no has to take the check back. Setting
    // the state in code does not emit clicked, so the question is not asked again. Nothing is
    // stored until OK.
    if (!mServices.prompts->yesOrNo(question, this))
        mDisableVerifyHttpSyncCert->setCheckState(Qt::Unchecked);
}

void SettingsDialog::onBrowseConfigDirClicked()
{
    // Starts from the folder the field stands for, even if the field names the configuration
    // directory itself, and from the home folder when it is blank.
    QString start = targetConfigLocation();
    if (start.isEmpty())
        start = QDir::homePath();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select configuration directory"), start,
                                                             QFileDialog::ShowDirsOnly
                                                                 | QFileDialog::DontResolveSymlinks);
    // Canceling returns an empty string and leaves the field as it was. Symbolic links are not
    // resolved, so the path is kept the way the user reached it.
    if (!folder.isEmpty())
        mConfigDirEdit->setText(QDir::toNativeSeparators(QDir::cleanPath(folder)));
}

void SettingsDialog::onBrowseDefaultDownloadDirClicked()
{
    // The folder typed in the field comes first, then the one currently in effect.
    QString start = chosenDownloadDir();
    if (start.isEmpty())
        start = currentDownloadDir();
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Select default download folder"), start,
                                                             QFileDialog::ShowDirsOnly
                                                                 | QFileDialog::DontResolveSymlinks);
    if (!folder.isEmpty())
        mDefaultDownloadDirEdit->setText(QDir::toNativeSeparators(QDir::cleanPath(folder)));
}

void SettingsDialog::onOkBtnClicked()
{
    // Both validations come before anything is saved, so a refusal leaves the stored settings
    // unchanged and the dialog open for correction.
    if (!validateProxySettings())
        return;
    QString location, newConfigDir, newDataDir;
    if (!validateConfigDirChange(&location, &newConfigDir, &newDataDir))
        return;
    const Configurator *configurator = mServices.configurator;
    // A blank field means no move. So does a target that yields the two current paths, which is
    // the usual case when the field was not edited.
    const bool moveNeeded = !location.isEmpty()
        && (newConfigDir != normalizePath(configurator->configDir())
            || newDataDir != normalizePath(configurator->drovikDir()));
    if (moveNeeded) {
        // Answering no returns before saving, so the dialog stays open with all edits still in it.
        if (!mServices.prompts->yesOrNo(tr("The client must be restarted now to finish moving .zelvora_config and "
                                           ".zelvora_data.\n\nRestart now?"),
                                        this))
            return;
        // Saved before the move, because a successful move ends in a restart. The result, whether
        // a restart is needed, can be ignored for the same reason.
        updateSettings();
        // When the move fails the dialog stays open, while the settings saved above remain in
        // force.
        if (moveDirectoriesAndRestart(newConfigDir, newDataDir))
            accept();
        return;
    }
    // The settings are saved in any case; the question appears only if updateSettings() asks for a
    // restart. Answering no keeps the changes and still closes the dialog.
    if (updateSettings()
        && mServices.prompts->yesOrNo(tr("The client must be restarted to apply your changes.\n\nRestart now?"), this))
        mServices.restart(QString(), QString());
    accept();
}

// Immediate appliers, kept for callers that want a control to act at once;
// the dialog itself applies everything on OK.
void SettingsDialog::autoStartChanged(int state)
{
    qDebug("%s :%d", "autoStartChanged", state);
    // The value comes from the control itself; the argument is only logged. The other appliers
    // below work the same way.
    mServices.settings->setAutoStart(mAutoStartCheckBox->checkState() == Qt::Checked);
}

void SettingsDialog::hideDockIconChanged(int state)
{
    qDebug("%s :%d", "hideDockIconChanged", state);
    // A partially checked box would count as off, as only Qt::Checked gives true.
    mServices.settings->setHideDockIcon(mHideDockIconCheckBox->checkState() == Qt::Checked);
}

void SettingsDialog::notifyChanged(int state)
{
    qDebug("%s :%d", "notifyChanged", state);
    mServices.settings->setNotify(mNotifyCheckBox->checkState() == Qt::Checked);
}

void SettingsDialog::downloadChanged(int value)
{
    qDebug("%s :%d", "downloadChanged", value);
    mServices.settings->setDownloadLimit(mDownloadSpinBox->value());
}

void SettingsDialog::uploadChanged(int value)
{
    qDebug("%s :%d", "uploadChanged", value);
    mServices.settings->setUploadLimit(mUploadSpinBox->value());
}

void SettingsDialog::closeEvent(QCloseEvent *event)
{
    // The close request is refused and the window merely hidden, so the instance can be shown
    // again. Unsaved edits are dropped at the next showing, when the controls are reloaded.
    event->ignore();
    hide();
}

void SettingsDialog::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 8, 8);
    // A mask has a fixed shape and does not grow with the window, so it is rebuilt at each resize
    // to keep the corners rounded at a radius of 8.
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    // Guards against a resize that arrives before the constructor has created the grips. They are
    // created together, so testing one is enough.
    if (!mTopLeftGrip)
        return;
    // One width serves for all four grips and in both directions, so they must be square and of
    // equal size. With 16-pixel grips in a 600 by 400 window the bottom right one lands at 584,
    // 384.
    const int grip = mTopLeftGrip->width();
    mTopLeftGrip->move(0, 0);
    mTopRightGrip->move(width() - grip, 0);
    mBottomLeftGrip->move(0, height() - grip);
    mBottomRightGrip->move(width() - grip, height() - grip);
    // The grips lie over the title bar and the pages; raising them keeps them on top, where they
    // receive the mouse.
    for (CustomSizeGrip *g : {mTopLeftGrip, mTopRightGrip, mBottomLeftGrip, mBottomRightGrip})
        g->raise();
}
