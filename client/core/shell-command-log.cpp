#include "client/core/shell-command-log.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "client/utils/config-dir.h"
#include <fcntl.h>
#include <unistd.h>

QString shellCommandLogPath()
{
    // The user's own logs folder, beside applet.log.
    return QDir(getConfigDir()).filePath(QStringLiteral("logs/zelvora-shell-ext.log"));
}

void writeShellCommandLog(const QString &message)
{
    const QString path = shellCommandLogPath();
    QDir().mkpath(QFileInfo(path).path());
    // Never follow a link, and keep a new file to its owner.
    const int fd = open(path.toUtf8().constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                        0600);
    if (fd < 0)
        return;
    const QByteArray line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8()
        + " [applet-cli] " + message.toUtf8() + "\n";
    (void)!write(fd, line.constData(), size_t(line.size()));
    close(fd);
}
