#pragma once
// Where the client keeps its configuration directory (zelvora.ini), its
// data, logs and caches, and the path overrides stored in the settings
// group "Paths". The defaults are the XDG folders; a configuration or data
// folder named elsewhere keeps its logs or caches inside it, as before.
#include <QString>

// The environment variable "zelvora_config_CONF_DIR" when it is set (even
// empty), else the stored override, else defaultConfigDir(). Read anew on
// every call.
QString getConfigDir();
// $XDG_CONFIG_HOME/zelvora.
QString defaultConfigDir();
// $XDG_DATA_HOME/zelvora: the daemon's store and the client's databases.
QString defaultDataDir();
// "zelvora_config" and "zelvora_data" in the home folder, the layout of
// earlier versions.
QString legacyConfigDir();
QString legacyDataDir();

// The folder whose "logs" holds the logs: $XDG_STATE_HOME/zelvora for the
// default configuration folder, else the configuration folder itself.
QString stateDirFor(const QString &configDir);
QString logsDirFor(const QString &configDir);
// Avatars, the file cache and temporary files: $XDG_CACHE_HOME/zelvora for
// the default data folder, else the data folder itself.
QString cacheDirFor(const QString &dataDir);
// The folder the default library folder goes into: the home folder for the
// default data folder, else the folder that holds the data folder.
QString worktreeDirFor(const QString &dataDir);

QString getConfigDirOverride();
// An empty path or the default removes the override.
void setConfigDirOverride(const QString &path);
QString getWizardDownloadDirOverride();
// An empty path removes the override.
void setWizardDownloadDirOverride(const QString &path);

// Absolute, "/"-separated and cleaned; "" for a blank path.
QString normalizeDirPath(const QString &path);

// 0 and the configuration directory when it exists; -1 otherwise.
int findConfigDir(QString *configDir);
// 0 and the daemon's data directory named by the first line of zelvora.ini
// in configDir, when that folder holds "repo.db"; -1 otherwise.
int readDataDirFromIni(const QString &configDir, QString *dataDir);
