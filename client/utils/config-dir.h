#pragma once
// Where the client keeps its configuration directory (logs, zelvora.ini),
// and the path overrides stored in the settings group "Paths".
#include <QString>

// The environment variable "zelvora_config_CONF_DIR" when it is set (even
// empty), else the stored override, else defaultConfigDir(). Read anew on
// every call.
QString getConfigDir();
// "zelvora_config" in the home folder.
QString defaultConfigDir();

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
