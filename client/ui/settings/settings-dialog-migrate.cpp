// Moving the configuration and data directories into another folder from
// the settings window: the target read from the field, its checks, and the
// move itself under a progress dialog, undone as a whole when any step
// fails. The daemon is stopped around it and, on success, the client
// restarts on the new directories.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>

#include "client/daemon-link/daemon-manager.h"
#include "client/services/configurator.h"
#include "client/services/settings-manager.h"
#include "client/ui/settings/config-dir-move.h"
#include "client/ui/settings/settings-dialog.h"
#include "client/ui/settings/settings-paths.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/brand.h"

namespace {

// A path that ends in a slash gives an empty name here, so callers pass normalized paths. For
// "/srv/.zelvora_config" the result is ".zelvora_config".
QString lastComponent(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString currentConfigDir(const Configurator *configurator)
{
    return normalizePath(configurator->configDir());
}

QString currentDataDir(const Configurator *configurator)
{
    return normalizePath(configurator->drovikDir());
}

// The progress dialog and wait cursor of one move: shown at once, closed
// and restored exactly once. Every label change lets the dialog repaint
// while user input waits.
class MigrationProgress
{
public:
    // The dialog is set up completely before it is shown, and the first processEvents call gets it
    // painted before the blocking file work begins.
    explicit MigrationProgress(QWidget *parent) : mDialog(parent)
    {
        mDialog.setWindowTitle(SettingsDialog::tr("Configuration directory"));
        mDialog.setCancelButton(nullptr);
        mDialog.setWindowModality(Qt::ApplicationModal);
        mDialog.setMinimumDuration(0);
        // Equal minimum and maximum turn the bar into a busy indicator, because the steps here
        // report no total to measure against.
        mDialog.setRange(0, 0);
        mDialog.setAutoClose(false);
        mDialog.setAutoReset(false);
        setLabel(SettingsDialog::tr("Preparing directory migration..."));
        mDialog.show();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Qt keeps override cursors on a stack, so this push needs exactly one restore, which
        // finish() makes.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Covers the returns that do not call finish() themselves; after an explicit finish() this
    // does nothing.
    ~MigrationProgress() { finish(); }

    void setLabel(const QString &text)
    {
        mDialog.setLabelText(text);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

    void finish()
    {
        // A second pass would pop an override cursor that this object did not push.
        if (mFinished)
            return;
        mFinished = true;
        mDialog.close();
        QApplication::restoreOverrideCursor();
    }

private:
    QProgressDialog mDialog;
    bool mFinished = false;
};

struct DirectoryTexts {
    QString moving;
    QString copying;
    QString sourceLabel;
    QString targetLabel;
};

// Renames the directory into place, or copies it when a rename cannot do
// it. A refusal with a reason (something in the way) is final: a copy
// would only mix the two.
bool relocate(const QString &from, const QString &to, const DirectoryTexts &texts, MigrationProgress *progress,
              MigrationJournal *journal, QString *error)
{
    progress->setLabel(texts.moving);
    QString refusal;
    if (moveDirectory(from, to, texts.sourceLabel, texts.targetLabel, &refusal)) {
        // Entered only after the rename has worked, so a rollback has no rename to undo that never
        // happened.
        journal->renamed(from, to);
        return true;
    }
    // An empty refusal is the only failure that goes on to the copy.
    if (!refusal.isEmpty()) {
        *error = refusal;
        return false;
    }
    progress->setLabel(texts.copying);
    // Entered before the first file is copied, unlike the rename: a copy that breaks off halfway
    // is then already in the journal when rollBack() runs. The source directory stays where it is,
    // and moveDirectoriesAndRestart() lists it for cleanup after the restart.
    journal->copying(from, to);
    int counter = 0;
    return copyDirectoryRecursively(from, to, texts.sourceLabel, texts.targetLabel, error, &counter);
}

} // namespace

// Turns the text of the field into the parent folder of both directories, or an empty string when
// the field is blank. Only the last component is compared: if the configuration directory is named
// .zelvora_config, "/srv/.zelvora_config" gives "/srv" even when the current one lives elsewhere,
// while "/srv/data" is returned as it is.
QString SettingsDialog::targetConfigLocation() const
{
    const QString text = mConfigDirEdit->text().trimmed();
    if (text.isEmpty())
        return QString();
    const QString location = normalizePath(text);
    const QString name = lastComponent(location);
    // Choosing the configuration or data directory itself means its folder.
    if (name.compare(lastComponent(currentConfigDir(mServices.configurator)), pathCaseSensitivity()) == 0
        || name.compare(lastComponent(currentDataDir(mServices.configurator)), pathCaseSensitivity()) == 0)
        return QFileInfo(location).absolutePath();
    return location;
}

// The directory keeps its present name and only its parent changes: with location "/srv", a
// current "/home/.zelvora_config" becomes "/srv/.zelvora_config".
QString SettingsDialog::newConfigDirPath(const QString &location) const
{
    return QDir(location).filePath(lastComponent(currentConfigDir(mServices.configurator)));
}

QString SettingsDialog::newDataDirPath(const QString &location) const
{
    return QDir(location).filePath(lastComponent(currentDataDir(mServices.configurator)));
}

// Returns true in two cases: with all three outputs cleared when the field is blank, meaning no
// change, or with all three filled. On a refusal the user has already been warned and the outputs
// are left untouched, so callers simply return.
bool SettingsDialog::validateConfigDirChange(QString *location, QString *newConfigDir, QString *newDataDir)
{
    const auto refuse = [this](const QString &text) {
        mServices.prompts->warning(text, this);
        return false;
    };
    const QString target = targetConfigLocation();
    if (target.isEmpty()) {
        location->clear();
        newConfigDir->clear();
        newDataDir->clear();
        return true;
    }
    const QString configDir = currentConfigDir(mServices.configurator);
    const QString dataDir = currentDataDir(mServices.configurator);
    // Choosing either directory itself was already turned into its parent by
    // targetConfigLocation(). This catches deeper choices such as a "sub" folder inside the
    // configuration directory, which would mean moving a directory into itself.
    if (isSameOrInsidePath(configDir, target) || isSameOrInsidePath(dataDir, target))
        return refuse(tr("The new configuration directory can't be inside the current .zelvora_config or "
                         ".zelvora_data directory."));
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && !targetInfo.isDir())
        return refuse(tr("The selected configuration directory points to a file, not a folder."));
    // mkpath also succeeds when the folder is already there. The folder is created during the
    // check, before the user has agreed to any move.
    if (!QDir().mkpath(target))
        return refuse(tr("The selected configuration directory can't be created."));
    const QString newConfig = newConfigDirPath(target);
    const QString newData = newDataDirPath(target);
    const QString pairs[2][2] = {{newConfig, configDir}, {newData, dataDir}};
    for (const auto &pair : pairs) {
        // A directory that stays in place is skipped, as its own contents would otherwise count as
        // an occupied target.
        if (pair[0] == pair[1])
            continue;
        const QFileInfo info(pair[0]);
        if (info.exists() && !info.isDir())
            return refuse(tr("The selected target path points to a file, not a folder."));
        // An existing but empty directory passes; only one with entries is refused.
        if (info.isDir() && directoryHoldsEntries(pair[0]))
            return refuse(tr("The selected configuration directory already contains %1. Please choose an empty "
                             "target location.")
                              .arg(QDir::toNativeSeparators(pair[0])));
    }
    *location = target;
    *newConfigDir = newConfig;
    *newDataDir = newData;
    return true;
}

// Validates again although the OK handler has done so, because a question to the user, the saving
// of settings and the daemon's stop lie in between. True means the directories are where they
// should be, which includes having nothing to move.
bool SettingsDialog::migrateConfigDir()
{
    const QString configDir = currentConfigDir(mServices.configurator);
    const QString dataDir = currentDataDir(mServices.configurator);
    QString location, newConfigDir, newDataDir;
    if (!validateConfigDirChange(&location, &newConfigDir, &newDataDir))
        return false;
    if (location.isEmpty() || (newConfigDir == configDir && newDataDir == dataDir))
        return true;

    MigrationProgress progress(this);
    MigrationJournal journal;
    QString error;
    // Every failure after this point leaves through here, and the false it returns is passed
    // straight on. The rollback runs while the progress dialog is still up; finish() comes before
    // the warning so that the message box does not appear under a wait cursor.
    const auto failMigration = [&](const QString &message) {
        progress.setLabel(tr("Moving the directories back..."));
        QString undoError;
        const bool undone = journal.rollBack(&undoError);
        progress.finish();
        mServices.prompts->warning(
            undone ? message : tr("%1\n\nNot everything could be put back:\n%2").arg(message, undoError), this);
        return false;
    };

    // Each directory is compared on its own, so one may move alone: with configuration in "/a",
    // data in "/b" and target "/a", only the data directory is relocated.
    if (newConfigDir != configDir
        && !relocate(configDir, newConfigDir,
                     {tr("Moving .zelvora_config..."), tr("Fast move is not possible for .zelvora_config. Copying instead..."),
                      tr("current configuration directory"), tr("the new configuration directory")},
                     &progress, &journal, &error))
        return failMigration(error);
    if (newDataDir != dataDir
        && !relocate(dataDir, newDataDir,
                     {tr("Moving .zelvora_data..."), tr("Fast move is not possible for .zelvora_data. Copying instead..."),
                      tr("current data directory"), tr("the new data directory")},
                     &progress, &journal, &error))
        return failMigration(error);

    // Before zelvora.ini: its rewrite is the last step that can fail, so
    // nothing points at the new place until everything is there.
    progress.setLabel(tr("Preparing default folder..."));
    const QString defaultFolder = QDir(location).filePath(getBrand());
    if (!QFileInfo(defaultFolder).isDir()) {
        if (!QDir().mkpath(location) || !QDir().mkdir(defaultFolder))
            return failMigration(
                tr("Unable to create the default folder %1.").arg(QDir::toNativeSeparators(defaultFolder)));
        // Journaled only when it was created here, so a folder that existed before is not part of
        // a rollback.
        journal.createdFolder(defaultFolder);
    }
    progress.setLabel(tr("Updating configuration files..."));
    if (!writeDataDirToIni(newConfigDir, newDataDir, &error))
        return failMigration(error);

    progress.finish();
    // Reached only when every step has worked; a failed move leaves both the override and the
    // field alone.
    mServices.settings->setConfigDirOverride(newConfigDir);
    mConfigDirEdit->setText(QDir::toNativeSeparators(location));
    return true;
}

bool SettingsDialog::moveDirectoriesAndRestart(const QString &newConfigDir, const QString &newDataDir)
{
    // The old paths are noted before the move because the cleanup list below is built from them.
    const QString configDir = currentConfigDir(mServices.configurator);
    const QString dataDir = currentDataDir(mServices.configurator);
    DaemonManager *daemon = mServices.daemon;
    // The data directory is the daemon's store: it must be closed and gone
    // before anything moves, and stay gone until the move is over.
    if (!daemon->suspendDaemon()) {
        daemon->resumeDaemon();
        mServices.prompts->warning(tr("The sync daemon did not stop, so nothing was moved."), this);
        return false;
    }
    // A failure has been rolled back and reported inside migrateConfigDir(), so only the daemon is
    // left to bring back. After a success it is not resumed here, since the restart follows.
    if (!migrateConfigDir()) {
        daemon->resumeDaemon();
        return false;
    }
    // Only directories whose path changed are listed; one that stayed is still in use and must not
    // be cleaned up.
    QStringList moved;
    if (newConfigDir != configDir)
        moved << configDir;
    if (newDataDir != dataDir)
        moved << dataDir;
    QString error;
    // A failure here only warns: the move is complete and the client has to restart on the new
    // paths regardless.
    if (!setPostRestartCleanup(moved, &error))
        mServices.prompts->warning(error, this);
    mServices.restart(newConfigDir, newDataDir);
    return true;
}
