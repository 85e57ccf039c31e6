#pragma once
// The path forms of the settings window and of the move of the
// configuration directory: one normal form, one comparison rule, and the
// set-up wizard's default download folder.
#include <QString>

class Configurator;

// Trimmed, "/" separators, absolute (from the working folder) and cleaned;
// "" for a blank path.
QString normalizePath(const QString &path);
// How folder names compare here: as the file system does, letter case
// counting.
Qt::CaseSensitivity pathCaseSensitivity();
// The brand folder beside the data directory (or in the worktree or home
// folder): where the set-up wizard puts libraries unless told otherwise.
QString defaultWizardDownloadDir(const Configurator *configurator);
// True when path is dir or lies beneath it, by name or once links are
// resolved.
bool isSameOrInsidePath(const QString &dir, const QString &path);
