/*
 * Opens a SQLite file after narrowing the modes of its folder and then of the file, so the
 * permissions are in place before SQLite touches it. A failing step stops the opening and leaves
 * its message in *error.
 */
#include "client/api/private-database.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool restrictMode(const QByteArray &path, mode_t mode, QString *error)
{
    if (chmod(path.constData(), mode) == 0)
        return true;
    *error = QString::fromLocal8Bit(strerror(errno));
    return false;
}

} // namespace

sqlite3 *openPrivateDatabase(const QString &path, QString *error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return nullptr;
    }
    const QByteArray file = QFile::encodeName(path);
    // This also narrows a folder that already existed.
    if (!restrictMode(QFile::encodeName(folder), 0700, error))
        return nullptr;
    // Made 0600 before SQLite writes anything into it; the journal files
    // SQLite creates take the database's mode.
    const int fd = open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(strerror(errno));
        return nullptr;
    }
    close(fd);
    // open() applies its mode only to a new file; an existing one is narrowed here.
    if (!restrictMode(file, 0600, error))
        return nullptr;
    sqlite3 *db = nullptr;
    if (sqlite3_open(path.toUtf8().constData(), &db) != SQLITE_OK) {
        *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("no error given");
        // SQLite may return a handle even when opening fails, and it must still be closed; nullptr
        // is a no-op.
        sqlite3_close(db);
        return nullptr;
    }
    // Waits up to 2000 ms for a lock before reporting busy.
    sqlite3_busy_timeout(db, 2000);
    return db;
}
