/*
 * Works out the permissions for a file about to be written, from the file it replaces or else from
 * the process's umask. Both ways end without execute bits and without write access for others.
 */
#include "client/filebrowser/file-permissions.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The process's umask, read without changing it (umask(2) would, for
// every thread at once).
int currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // The value is octal: "0022" is read in base 8 as 022, not as decimal 22.
                const int mask = line.mid(6).trimmed().toInt(&ok, 8);
                if (ok)
                    return mask;
            }
        }
    }
    // The usual default, for when the file cannot be read or has no such line.
    return 022;
}

// Execute bits and write for others are not mapped, so even with a umask of 0 others get read
// only.
QFileDevice::Permissions fromMode(int mode)
{
    QFileDevice::Permissions p;
    if (mode & 0400) p |= QFileDevice::ReadOwner | QFileDevice::ReadUser;
    if (mode & 0200) p |= QFileDevice::WriteOwner | QFileDevice::WriteUser;
    if (mode & 0040) p |= QFileDevice::ReadGroup;
    if (mode & 0020) p |= QFileDevice::WriteGroup;
    if (mode & 0004) p |= QFileDevice::ReadOther;
    return p;
}

} // namespace

QFileDevice::Permissions ordinaryFilePermissions(const QString &replacedFile)
{
    const QFileInfo old(replacedFile);
    if (old.exists() && old.isFile()) {
        // Kept, but the copy is the user's to edit and no one else's.
        QFileDevice::Permissions p = old.permissions();
        // An old mode of 0555 becomes 0644: the owner gains write and all execute bits go. Group
        // write is kept, so 0775 becomes 0664.
        p |= QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        p &= ~(QFileDevice::WriteOther | QFileDevice::ExeOther | QFileDevice::ExeOwner | QFileDevice::ExeUser |
               QFileDevice::ExeGroup);
        return p;
    }
    // With a umask of 022 this is 0666 & ~022 = 0644.
    return fromMode(0666 & ~currentUmask());
}
