/*
 * Appends time-stamped lines to the shell-extension trace, opening and closing the file for each
 * line so that no descriptor is held in between.
 */
#include "client/daemon-link/shell-ext-trace.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

#include "client/utils/config-dir.h"

QString shellExtTracePath()
{
    return QDir(logsDirFor(getConfigDir())).filePath(QStringLiteral("zelvora-shell-ext.log"));
}

void appendShellExtTrace(const char *tag, const QString &text)
{
    const QString path = shellExtTracePath();
    // open() creates the file but not its folder, so without this a missing logs folder would lose
    // the line.
    QDir().mkpath(QFileInfo(path).path());
    // The mode 0600 counts only when the file is created here.
    const int fd = open(QFile::encodeName(path).constData(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8()
        + " [" + tag + "] " + text.toUtf8() + "\n";
    // One write per line: concurrent tracers never interleave inside a line.
    (void)!write(fd, line.constData(), size_t(line.size()));
    close(fd);
}
