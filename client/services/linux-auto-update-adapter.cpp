/*
 * Keeps the automatic-check setting and shows the new-version notice as a message box or a tray
 * balloon. prepare() settles and logs the feed address; checkNow() picks the form of the notice
 * and consults the setting for the balloon alone.
 */
#include "client/services/linux-auto-update-adapter.h"

#include "client/services/service-hooks.h"
#include "client/utils/brand.h"
#include "client/utils/registry.h"
#include "client/utils/user-prompts.h"
#include "zelvora-version.h"

const char LinuxAutoUpdateAdapter::kRegistryPath[] = "SOFTWARE\\zelvora\\zelvora Client\\WinSparkle";
const char LinuxAutoUpdateAdapter::kCheckValueName[] = "CheckForUpdates";

namespace {

const char kBuiltinFeed[] = "https://download.zelvora.com/sync-client/windows/update.xml";

QString newVersionText()
{
    return QObject::tr("A new version of %1 client is available. Please update it with your system's "
                       "package manager.")
        .arg(brandName());
}

} // namespace

QString LinuxAutoUpdateAdapter::feedUrl()
{
    // A variable set to an empty string counts as unset, so the built-in feed is used.
    const QString fromEnv = qEnvironmentVariable("DROVIK_CLIENT_APPCAST_URI");
    if (fromEnv.isEmpty())
        return QString::fromLatin1(kBuiltinFeed);
    qWarning("winsparkle: using app cast url from DROVIK_CLIENT_APPCAST_URI: %s", qUtf8Printable(fromEnv));
    return fromEnv;
}

void LinuxAutoUpdateAdapter::prepare()
{
    // Read once here: preparedFeedUrl() is empty before this call and does not follow a later
    // change of the environment.
    mFeedUrl = feedUrl();
    qDebug("update notices for %s %s from %s", "zelvora client", ZELVORA_VERSION, qUtf8Printable(mFeedUrl));
}

void LinuxAutoUpdateAdapter::checkNow(bool withUi)
{
    if (withUi) {
        // Emitted before the prompt, so directly connected listeners run before the box is asked
        // for.
        emit newVersionAnnounced(true);
        userPrompts().message(newVersionText());
        return;
    }
    if (!autoUpdateEnabled())
        return;
    emit newVersionAnnounced(false);
    TrayBalloon balloon;
    balloon.title = brandName();
    balloon.message = newVersionText();
    serviceHooks().tray->showMessage(balloon);
}

bool LinuxAutoUpdateAdapter::autoUpdateEnabled()
{
    // Any nonzero number counts as on; setAutoUpdateEnabled() writes 1 or 0 under the same name.
    return readRegistryInt(HKEY_CURRENT_USER, QLatin1String(kRegistryPath), QLatin1String(kCheckValueName)) != 0;
}

void LinuxAutoUpdateAdapter::setAutoUpdateEnabled(bool enabled)
{
    RegElement(HKEY_CURRENT_USER, QLatin1String(kRegistryPath), QLatin1String(kCheckValueName), enabled ? 1u : 0u)
        .add();
}
