/*
 * Works out the client's folders from the environment, the stored overrides and the XDG defaults.
 * Paths are normalised before they are stored or compared, so different spellings of one folder
 * count as the same. The state, cache and worktree functions all ask whether the given folder is
 * the default one and pick the location from that. Settings are opened anew for each read or
 * write, so an override takes effect at the next call without any cached copy to refresh.
 */
#include "client/utils/config-dir.h"

#include "client/utils/brand.h"
#include "platform/xdg-dirs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTextStream>

namespace {

const char kConfDirEnv[] = "zelvora_config_CONF_DIR";
const char kPathsGroup[] = "Paths";
const char kConfigDirKey[] = "configDirOverride";
const char kWizardDownloadDirKey[] = "wizardDownloadDirOverride";

QSettings openSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, getBrand(),
                     QStringLiteral("%1 Client").arg(getBrand()));
}

QString ownXdgDir(DrovXdgBase base)
{
    // The returned string belongs to the caller and is released with g_free. decodeName is used
    // because file names arrive as bytes in the file system's encoding.
    char *dir = drov_xdg_own_dir(base);
    const QString path = QDir::cleanPath(QFile::decodeName(dir));
    g_free(dir);
    return path;
}

QString homeDir()
{
    char *home = drov_xdg_home();
    const QString path = QDir::cleanPath(QFile::decodeName(home));
    g_free(home);
    return path;
}

bool samePath(const QString &a, const QString &b)
{
    // Compares text after normalising, so "/srv/z/" equals "/srv/z". Symbolic links are not
    // resolved: a link to the default folder counts as another folder.
    return normalizeDirPath(a) == normalizeDirPath(b);
}

QString readPathSetting(const char *key)
{
    QSettings settings = openSettings();
    settings.beginGroup(QLatin1String(kPathsGroup));
    const QString value = normalizeDirPath(settings.value(QLatin1String(key)).toString());
    settings.endGroup();
    return value;
}

// Stores the normalised path, or removes the key when it is empty or equal
// to the value that applies anyway.
void writePathSetting(const char *key, const QString &path, const QString &defaultValue)
{
    const QString normalized = normalizeDirPath(path);
    QSettings settings = openSettings();
    settings.beginGroup(QLatin1String(kPathsGroup));
    // A stored default would pin the folder of today; with the key removed, the default is worked
    // out again on every call. The comparison is textual, so defaultValue must already be clean
    // and absolute.
    if (normalized.isEmpty() || normalized == defaultValue)
        settings.remove(QLatin1String(key));
    else
        settings.setValue(QLatin1String(key), normalized);
    settings.endGroup();
}

} // namespace

QString normalizeDirPath(const QString &path)
{
    const QString trimmed = path.trimmed();
    // Without this check a blank path would resolve to the current folder.
    if (trimmed.isEmpty())
        return QString();
    // Relative paths start from the process's current folder: in /home/u, "conf/../logs/" becomes
    // "/home/u/conf/../logs/" and then "/home/u/logs".
    return QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(QDir::fromNativeSeparators(trimmed)));
}

QString defaultConfigDir()
{
    return ownXdgDir(DROV_XDG_CONFIG);
}

QString defaultDataDir()
{
    return ownXdgDir(DROV_XDG_DATA);
}

QString legacyConfigDir()
{
    return homeDir() + QLatin1String("/zelvora_config");
}

QString legacyDataDir()
{
    return homeDir() + QLatin1String("/zelvora_data");
}

QString stateDirFor(const QString &configDir)
{
    return samePath(configDir, defaultConfigDir()) ? ownXdgDir(DROV_XDG_STATE) : configDir;
}

QString logsDirFor(const QString &configDir)
{
    return QDir(stateDirFor(configDir)).filePath(QStringLiteral("logs"));
}

QString cacheDirFor(const QString &dataDir)
{
    return samePath(dataDir, defaultDataDir()) ? ownXdgDir(DROV_XDG_CACHE) : dataDir;
}

QString worktreeDirFor(const QString &dataDir)
{
    // An empty path must not be resolved against the current folder.
    if (dataDir.isEmpty())
        return QString();
    if (samePath(dataDir, defaultDataDir()))
        return homeDir();
    // For "/srv/z/data" this gives "/srv/z", so the libraries lie beside the data folder and not
    // in it.
    return QFileInfo(dataDir).absoluteDir().absolutePath();
}

QString getConfigDir()
{
    // A variable that is set but blank gives "" and hides both the override and the default.
    if (qEnvironmentVariableIsSet(kConfDirEnv))
        return normalizeDirPath(QString::fromUtf8(qgetenv(kConfDirEnv)));
    const QString override = getConfigDirOverride();
    return override.isEmpty() ? defaultConfigDir() : override;
}

QString getConfigDirOverride()
{
    return readPathSetting(kConfigDirKey);
}

void setConfigDirOverride(const QString &path)
{
    writePathSetting(kConfigDirKey, path, defaultConfigDir());
}

QString getWizardDownloadDirOverride()
{
    return readPathSetting(kWizardDownloadDirKey);
}

void setWizardDownloadDirOverride(const QString &path)
{
    writePathSetting(kWizardDownloadDirKey, path, QString());
}

int findConfigDir(QString *configDir)
{
    const QString dir = getConfigDir();
    // An empty path does not exist either, so a blank environment variable ends here with -1. The
    // output is left as it was on failure.
    if (!QFileInfo::exists(dir))
        return -1;
    *configDir = dir;
    return 0;
}

int readDataDirFromIni(const QString &configDir, QString *dataDir)
{
    QFile ini(QDir(configDir).filePath(QStringLiteral("zelvora.ini")));
    if (!ini.exists() || !ini.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream stream(&ini);
    stream.setEncoding(QStringConverter::Utf8);
    // An empty file names no folder. Only the first line is ever read, and dataDir is written once
    // all the checks have passed.
    if (stream.atEnd())
        return -1;
    const QString dir = stream.readLine();
    // An empty line would otherwise name the current folder.
    if (dir.isEmpty() || !QFileInfo::exists(QDir(dir).filePath(QStringLiteral("repo.db"))))
        return -1;
    *dataDir = dir;
    return 0;
}
