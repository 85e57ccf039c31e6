#pragma once
// SQLite files that hold tokens and trust decisions: readable by their owner
// only (0600), in a folder only the owner may enter (0700).
#include <QString>

#include <sqlite3.h>

// The open connection, or nullptr with SQLite's (or the system's) message
// in *error. The folder is created when missing.
sqlite3 *openPrivateDatabase(const QString &path, QString *error);
