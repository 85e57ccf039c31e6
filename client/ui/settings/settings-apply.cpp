// Writing the settings window's controls to the settings, the proxy record
// and its checks, and the folders the window shows.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

#include "client/services/auto-update-service.h"
#include "client/services/configurator.h"
#include "client/services/language-manager.h"
#include "client/services/settings-manager.h"
#include "client/ui/settings/settings-dialog.h"
#include "client/ui/settings/settings-paths.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/config-dir.h"
#include "client/widgets/password-edit.h"
#include "zelvora-build-config.h"

namespace {

// A partially checked box counts as off.
bool isChecked(const QCheckBox *box)
{
    return box->checkState() == Qt::Checked;
}

// How an option is named in a message: its label without the colon.
QString optionName(const QString &label)
{
    QString name = label.trimmed();
    if (name.endsWith(QLatin1Char(':')))
        name.chop(1);
    return name;
}

// The network page as a proxy record: "None" and "System proxy" carry
// nothing else, credentials only when a password is required. The
// password stays exactly as typed.
SettingsManager::ProxyConfig proxyFromControls(const Ui::SettingsDialog &ui)
{
    const int type = ui.mProxyMethodComboBox->currentIndex();
    SettingsManager::ProxyConfig proxy;
    // An index outside the known types becomes NoProxy. The cast relies on the combo box listing
    // the types in the order of the enum.
    proxy.type = type >= SettingsManager::NoProxy && type <= SettingsManager::SystemProxy
                     ? SettingsManager::ProxyType(type)
                     : SettingsManager::NoProxy;
    // Leaves host, port and credentials at their defaults, so text still standing in those fields
    // does not get into the record.
    if (proxy.type != SettingsManager::HttpProxy && proxy.type != SettingsManager::SocksProxy)
        return proxy;
    proxy.host = ui.mProxyHost->text().trimmed();
    proxy.port = ui.mProxyPort->value();
    if (isChecked(ui.mProxyRequirePassword)) {
        proxy.username = ui.mProxyUsername->text().trimmed();
        proxy.password = ui.mProxyPassword->text();
    }
    return proxy;
}

} // namespace

// The return value speaks for the language alone: true when a different one was chosen. Refused
// options show up in a warning and do not change the result. The proxy fields are written without
// being checked here; validateProxySettings() is a separate step.
bool SettingsDialog::updateSettings()
{
    SettingsManager *settings = mServices.settings;
    // Daemon options that did not take keep their old value in the
    // settings manager; each is named once in one warning.
    QStringList refused;
    // Called after a setter with the result of reading the value back. If a download limit of 500
    // was set and 200 is read back, the option's label goes into the list without its colon.
    const auto expect = [&refused](bool taken, const QString &label) {
        if (!taken)
            refused << optionName(label);
    };

    settings->setNotify(isChecked(mNotifyCheckBox));
    expect(settings->notify() == isChecked(mNotifyCheckBox), mNotifyCheckBox->text());
    settings->setAutoStart(isChecked(mAutoStartCheckBox));
    expect(settings->autoStart() == isChecked(mAutoStartCheckBox), mAutoStartCheckBox->text());
    settings->setHideDockIcon(isChecked(mHideDockIconCheckBox));
    settings->setSyncExtraTempFile(isChecked(mSyncExtraTempFileCheckBox));
    expect(settings->syncExtraTempFile() == isChecked(mSyncExtraTempFileCheckBox), mSyncExtraTempFileCheckBox->text());
    settings->setAutoLockFile(isChecked(mAutoLockFileCheckBox));
    expect(settings->autoLockFile() == isChecked(mAutoLockFileCheckBox), mAutoLockFileCheckBox->text());
    settings->setDownloadLimit(mDownloadSpinBox->value());
    expect(settings->downloadLimit() == mDownloadSpinBox->value(), downloadLimitLabel->text());
    settings->setUploadLimit(mUploadSpinBox->value());
    expect(settings->uploadLimit() == mUploadSpinBox->value(), uploadLimitLabel->text());
    settings->setHideMainWindowWhenStarted(isChecked(mHideMainWinCheckBox));
    // A build setting: without the update check, the update service is not touched here.
    if (ZELVORA_UPDATE_CHECK)
        AutoUpdateService::instance()->setAutoUpdateEnabled(isChecked(mUpdateCheckBox));
    settings->setAllowInvalidWorktree(isChecked(mAllowInvalidWorktreeCheckBox));
    expect(settings->allowInvalidWorktree() == isChecked(mAllowInvalidWorktreeCheckBox),
           mAllowInvalidWorktreeCheckBox->text());
    settings->setDisableVerifyCertificate(isChecked(mDisableVerifyHttpSyncCert));
    expect(settings->disableVerifyCertificate() == isChecked(mDisableVerifyHttpSyncCert),
           mDisableVerifyHttpSyncCert->text());
    settings->setAllowRepoNotFoundOnServer(isChecked(mAllowRepoNotFoundCheckBox));
    expect(settings->allowRepoNotFoundOnServer() == isChecked(mAllowRepoNotFoundCheckBox),
           mAllowRepoNotFoundCheckBox->text());
    settings->setDeleteConfirmThreshold(mDeleteConfirmSpinBox->value());
    expect(settings->deleteConfirmThreshold() == mDeleteConfirmSpinBox->value(), deleteThresholdLabel->text());
    const int officeMode = mOpenOfficeWithComboBox->currentIndex();
    // No selection (-1) or a row beyond 2 is stored as 0, which asks each time.
    settings->setOfficeOpenMode(officeMode >= 0 && officeMode <= 2 ? officeMode : 0);
    const bool metadataCheck = isChecked(mMetadataCheckBox);
    settings->setMetadataCheckEnabled(metadataCheck);
    expect(settings->metadataCheckEnabled() == metadataCheck, mMetadataCheckBox->text());

    // The folder is stored only when it differs from the default; an empty override means "follow
    // the default". With a default of /data/Files, leaving that path in the field stores an empty
    // string, while /data/Other is stored as it is. Both sides are normalized first, so two
    // spellings of one folder do not count as a difference.
    const QString defaultDir = normalizePath(defaultWizardDownloadDir(mServices.configurator));
    const QString chosenDir = chosenDownloadDir();
    const bool followsDefault = chosenDir.isEmpty() || chosenDir.compare(defaultDir, pathCaseSensitivity()) == 0;
    setWizardDownloadDirOverride(followsDefault ? QString() : chosenDir);

    settings->setShellExtensionEnabled(isChecked(mShellExtCheckBox));
    // Built before the update and compared with what the settings hold afterwards. The return
    // value of updateProxySettings() would not do for this: it tells whether a write was tried,
    // not whether it took.
    const SettingsManager::ProxyConfig proxy = proxyFromControls(*this);
    updateProxySettings();
    expect(settings->getProxyConfig() == proxy, tr("Proxy"));
    // Comes after the last expect(), so that a single warning covers all refused options.
    reportRefused(refused);

    LanguageManager *languages = LanguageManager::instance();
    const int language = mLanguageComboBox->currentIndex();
    const int saved = languages->preferredLanguage();
    // A saved code outside the table runs as the system's language.
    const int shown = saved >= 0 && saved < mLanguageComboBox->count() ? saved : 0;
    // Compares with the row that stands for the saved code, not with the code itself. A saved -1
    // is shown as row 0, so leaving row 0 selected is no change and the saved code stays.
    if (language == shown)
        return false;
    languages->setPreferredLanguage(language);
    return true;
}

void SettingsDialog::reportRefused(const QStringList &labels)
{
    if (labels.isEmpty())
        return;
    // join() puts its separator only between names, so the first dash is added by hand: A and B
    // become "- A" and "- B" on two lines.
    mServices.prompts->warning(
        tr("The sync daemon did not accept these settings; they keep their previous values:\n%1")
            .arg(QStringLiteral("- ") + labels.join(QStringLiteral("\n- "))),
        this);
}

// Returns true when the record differed and was handed to the settings, false when there was
// nothing to write.
bool SettingsDialog::updateProxySettings()
{
    SettingsManager *settings = mServices.settings;
    const SettingsManager::ProxyConfig proxy = proxyFromControls(*this);
    if (proxy == settings->getProxyConfig())
        return false;
    settings->setProxy(proxy);
    return true;
}

// Checks host, port, username and password in that order and stops at the first one that fails, so
// the user sees one warning at a time. Types that need no address pass at once. The proxy record
// itself is not written here.
bool SettingsDialog::validateProxySettings()
{
    const int type = mProxyMethodComboBox->currentIndex();
    if (type != SettingsManager::HttpProxy && type != SettingsManager::SocksProxy)
        return true;
    // Trimmed just as in proxyFromControls(), so a host made of blanks is caught here and does not
    // end up as an empty one in the record.
    const QString host = mProxyHost->text().trimmed();
    if (host.isEmpty()) {
        mServices.prompts->warning(tr("The proxy host address can't be empty"), this);
        return false;
    }
    const int port = mProxyPort->value();
    // Port 0 cannot be connected to, so it is treated as not filled in.
    if (port == 0) {
        mServices.prompts->warning(tr("The proxy port is incorrect"), this);
        return false;
    }
    if (isChecked(mProxyRequirePassword)) {
        if (mProxyUsername->text().trimmed().isEmpty()) {
            mServices.prompts->warning(tr("Proxy username can't be empty"), this);
            return false;
        }
        // Checked as typed: spaces are a password's own characters.
        if (mProxyPassword->text().isEmpty()) {
            mServices.prompts->warning(tr("Proxy password can't be empty"), this);
            return false;
        }
    }
    // Reached only when all checks have passed. HTTP and SOCKS have keys of their own,
    // http_proxy_host and socks_proxy_host for instance, so remembering one leaves the other's
    // address alone. Username and password are not stored here.
    const QString prefix = type == SettingsManager::HttpProxy ? QStringLiteral("http") : QStringLiteral("socks");
    QSettings settings;
    settings.beginGroup(QStringLiteral("SettingsDialog"));
    settings.setValue(prefix + QStringLiteral("_proxy_host"), host);
    settings.setValue(prefix + QStringLiteral("_proxy_port"), port);
    return true;
}

// Gives the folder that contains the configuration directory, not the directory itself:
// absolutePath() drops the last part, so /data/app/conf becomes /data/app.
QString SettingsDialog::currentConfigLocation() const
{
    return QFileInfo(normalizePath(mServices.configurator->configDir())).absolutePath();
}

// Reads back what updateSettings() stores: an empty override stands for the default folder, which
// is worked out afresh at each call.
QString SettingsDialog::currentDownloadDir() const
{
    const QString chosen = getWizardDownloadDirOverride();
    return chosen.isEmpty() ? normalizePath(defaultWizardDownloadDir(mServices.configurator)) : chosen;
}

// A blank field gives an empty string without going through normalizePath(); updateSettings()
// takes that as following the default.
QString SettingsDialog::chosenDownloadDir() const
{
    const QString text = mDefaultDownloadDirEdit->text().trimmed();
    return text.isEmpty() ? QString() : normalizePath(text);
}
