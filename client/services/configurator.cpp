/*
 * Settles the client's folders at start-up, from checkInit() down. Old folders and an old ini are
 * moved first; then a missing configuration folder or ini counts as a first run, and otherwise the
 * recorded data folder is read. With no usable record, initDrovikDir() takes a preconfigured
 * folder or asks the chooser. Either way a path has to pass acceptDataDir() before it becomes the
 * data folder, and the worktree folder is derived from it at the same moment.
 */
#include "client/services/configurator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "client/services/legacy-layout-move.h"
#include "client/services/url-scheme.h"
#include "client/utils/brand.h"
#include "client/utils/config-dir.h"
#include "client/utils/own-folders.h"
#include "client/utils/paths.h"
#include "client/utils/registry.h"
#include "client/utils/user-prompts.h"

namespace {

const char kIniName[] = "zelvora.ini";
constexpr QFile::Permissions kUserOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kUserOnlyDir = kUserOnlyFile | QFile::ExeOwner;
const char kLegacyIniName[] = "drovik.ini";

} // namespace

Configurator::Configurator(UserPrompts *prompts) : mConfigDir(getConfigDir()), mPrompts(prompts) {}

// Callers return right after this and leave the data folder unset or unchanged, rather than count
// on the call to end the program.
void Configurator::fatal(const QString &text)
{
    if (mPrompts)
        mPrompts->fatal(text);
    else
        qCritical("%s", qUtf8Printable(text));
}

QString Configurator::iniPath() const
{
    return QDir(mConfigDir).filePath(QLatin1String(kIniName));
}

void Configurator::checkInit()
{
    mConfigDir = getConfigDir();
    // Only the default layout moves: folders named by the user stay.
    if (mConfigDir == defaultConfigDir() && !qEnvironmentVariableIsSet("DROVIK_DATA_DIR"))
        moveLegacyLayout(defaultFolderLayout());
    // The old ini is renamed only while no new one exists, so current settings are not replaced.
    // This has to come before validateExistingConfig(), which takes a missing ini for a first run.
    const QString legacy = QDir(mConfigDir).filePath(QLatin1String(kLegacyIniName));
    if (!QFile::exists(iniPath()) && QFile::exists(legacy))
        QFile::rename(legacy, iniPath());
    if (needInitConfig())
        initConfig();
    else
        validateExistingConfig();
}

bool Configurator::needInitConfig() const
{
    // Also true when a plain file has this name; mkpath() then fails and initConfig() reports it.
    return !QFileInfo(mConfigDir).isDir();
}

void Configurator::initConfig()
{
    // Noted before mkpath(), after which the folder exists in either case.
    const bool created = !QFileInfo::exists(mConfigDir);
    if (!QDir().mkpath(mConfigDir)) {
        fatal(tr("Error when creating the configuration folder %1").arg(mConfigDir));
        return;
    }
    // Only a folder made here, or the XDG one named for the program, is the
    // client's to lock down (its settings may have made the latter first).
    if (created || mConfigDir == defaultConfigDir())
        QFile::setPermissions(mConfigDir, kUserOnlyDir);
    mFirstUse = true;
    initDrovikDir();
}

void Configurator::validateExistingConfig()
{
    if (!QFile::exists(iniPath())) {
        initConfig();
        return;
    }
    QString dataDir;
    // An unreadable or empty ini, or a folder that is gone, leads to a new choice. A folder that
    // exists but is refused below does not: the ini goes on naming it and no other folder is
    // tried.
    if (readDrovikDir(&dataDir) < 0 || !QFileInfo(dataDir).isDir()) {
        initDrovikDir();
        return;
    }
    if (!acceptDataDir(dataDir))
        return;
    mDrovikDir = dataDir;
    mWorktreeDir = worktreeDirFor(mDrovikDir);
}

// The daemon makes its data folder user-only and fills it: never the home
// folder or one above it, nor a folder of other files.
bool Configurator::acceptDataDir(const QString &path)
{
    // The first test that fails gives the reason, and an empty reason means accepted. A relative
    // path such as "data" stops at the first test; a folder with the client's marker passes the
    // last one whatever else it holds.
    QString why;
    if (!QDir::isAbsolutePath(path))
        why = tr("it is not an absolute path");
    else if (isProtectedFolder(path))
        why = tr("it is the home folder, the root folder or a folder that holds the home folder");
    else if (!hasOwnMarker(path, OwnFolder::Data) && !holdsOnlyOwnEntries(path, OwnFolder::Data))
        why = tr("it holds other files");
    if (why.isEmpty())
        return true;
    // One arg() call with three texts fills them in a single pass, so a "%2" inside the path is
    // not taken for a placeholder.
    fatal(tr("The data folder \"%1\" cannot be used: %2. Name an empty folder or the client's own data folder in %3.")
              .arg(path, why, iniPath()));
    return false;
}

int Configurator::readDrovikDir(QString *out)
{
    // The variable wins over the ini. Set but empty, it still counts and gives an empty path,
    // which validateExistingConfig() treats as no folder.
    if (qEnvironmentVariableIsSet("DROVIK_DATA_DIR")) {
        *out = qEnvironmentVariable("DROVIK_DATA_DIR");
        return 0;
    }
    QFile ini(iniPath());
    if (!ini.exists())
        return -1;
    if (!ini.open(QIODevice::ReadOnly | QIODevice::Text)) {
        fatal(tr("failed to read %1").arg(QLatin1String(kIniName)));
        return -1;
    }
    // The file is a bare path, not key and value pairs. Only its first line counts: "/srv/d\nx"
    // gives "/srv/d".
    const QString content = QString::fromUtf8(ini.readAll());
    if (content.isEmpty())
        return -1;
    *out = content.section(QLatin1Char('\n'), 0, 0);
    return 0;
}

QString Configurator::readPreconfiguredDirectory()
{
    QVariant value = getPreconfigureValue(QStringLiteral("PreconfigureDirectory"));
    if (!value.isValid()) {
        // Unlike its namesake in the configuration folder, this file is in real ini format, with a
        // [preconfigure] group. It is read only when the first source has no value.
        const QString homeIni = QDir::home().filePath(QLatin1String(kIniName));
        if (QFile::exists(homeIni))
            value = QSettings(homeIni, QSettings::IniFormat)
                        .value(QStringLiteral("preconfigure/PreconfigureDirectory"));
    }
    return expandVars(expandTilde(value.toString()));
}

void Configurator::initDrovikDir()
{
    const QString preconfigured = readPreconfiguredDirectory();
    if (preconfigured.isEmpty()) {
        const QString chosen = mChooser ? mChooser() : QString();
        // Set here too, since a bad ini leads here without passing through initConfig().
        mFirstUse = true;
        if (!chosen.isEmpty())
            onDrovikDirSet(chosen);
        return;
    }
    const QDir dir(preconfigured);
    // With "/srv/x" preconfigured, the data goes into "/srv/x/.zelvora_data", next to
    // "/srv/x/zelvora".
    const QString dataDir = dir.filePath(QStringLiteral(".zelvora_data"));
    if (!QDir().mkpath(preconfigured) || !QDir().mkpath(dir.filePath(QStringLiteral("zelvora")))
        || !QDir().mkpath(dataDir)) {
        qWarning("[Configurator] unable to create preconfigure directory \"%s\"",
                 qUtf8Printable(preconfigured));
        qWarning("[Configurator] exiting from an unrecovable error.");
        fatal(tr("Unable to create preconfigure directory \"%1\"").arg(preconfigured));
        return;
    }
    mFirstUse = true;
    onDrovikDirSet(QFileInfo(dataDir).absoluteFilePath());
}

void Configurator::onDrovikDirSet(const QString &path)
{
    // The members change only once the path is accepted and the ini is open for writing; a failure
    // at either step leaves the earlier folders in force.
    if (!acceptDataDir(path))
        return;
    QFile ini(iniPath());
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate, kUserOnlyFile))
        return;
    ini.setPermissions(kUserOnlyFile); // also when it was there already
    ini.write(path.toUtf8());
    ini.close();
    mDrovikDir = path;
    mWorktreeDir = worktreeDirFor(path);
}

// Needs the application object to exist, as applicationFilePath() has no path to give before that.
void Configurator::installCustomUrlHandler()
{
    // A desktop entry stands in for the registry key of the scheme.
    installUrlSchemeHandler(QCoreApplication::applicationFilePath());
}
