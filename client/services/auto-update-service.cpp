/*
 * Passes the calls about automatic updates on to one adapter, which it owns, and decides at start
 * whether automatic checking is switched on.
 */
#include "client/services/auto-update-service.h"

#include <QSettings>

#include "client/services/linux-auto-update-adapter.h"
#include "client/utils/brand.h"

AutoUpdateService *AutoUpdateService::instance()
{
    return appSingleton<AutoUpdateService>();
}

AutoUpdateService::AutoUpdateService() : mAdapter(new LinuxAutoUpdateAdapter)
{
    mAdapter->setParent(this);
}

void AutoUpdateService::start()
{
    // The settings are applied between the two calls, so init() runs with the choice already made.
    mAdapter->prepare();
    applyAutoUpdateSettings();
    mAdapter->init();
}

void AutoUpdateService::stop()
{
    mAdapter->cleanup();
}

void AutoUpdateService::checkNow(bool withUi)
{
    mAdapter->checkNow(withUi);
}

bool AutoUpdateService::autoUpdateEnabled()
{
    return mAdapter->autoUpdateEnabled();
}

void AutoUpdateService::setAutoUpdateEnabled(bool enabled)
{
    mAdapter->setAutoUpdateEnabled(enabled);
}

bool AutoUpdateService::isAutoUpdateAvailable() const
{
    return getBrand() == QLatin1String("zelvora");
}

void AutoUpdateService::applyAutoUpdateSettings()
{
    QSettings settings;
    settings.beginGroup(QStringLiteral("Misc"));
    const bool enabledByDefault = settings.value(QStringLiteral("SparkleAlreadyEnableUpdateByDefault"), false).toBool();
    const QString preconfigured =
        mPreconfiguration ? mPreconfiguration(QStringLiteral("PreconfigureEnableAutoUpdate")) : QString();
    // A forced value leaves the first-start flag unset, so the default below can still apply once
    // the value is removed. A value other than "1", "0" or empty changes nothing.
    if (preconfigured == QLatin1String("1")) {
        mAdapter->setAutoUpdateEnabled(true);
    } else if (preconfigured == QLatin1String("0")) {
        mAdapter->setAutoUpdateEnabled(false);
    } else if (!enabledByDefault && preconfigured.isEmpty()) {
        // Once this flag is stored, later starts skip the branch, and a user who switched checking
        // off keeps that choice.
        settings.setValue(QStringLiteral("SparkleAlreadyEnableUpdateByDefault"), true);
        mAdapter->setAutoUpdateEnabled(true);
    }
    settings.endGroup();
}
