/*
 * Copies a file over another by writing a temporary file beside the target and renaming it into
 * place, so the target is not touched until the copy is complete. An empty string means success;
 * otherwise the result is a translated message and the temporary file removes itself.
 */
#include "client/ui/repos/local-file-copy.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr qint64 kChunk = 1 << 20;

QString text(const char *source)
{
    return QCoreApplication::translate("LocalFileCopy", source);
}

} // namespace

QString copyFileReplacing(const QString &source, const QString &target)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return text("cannot read \"%1\": %2").arg(source, in.errorString());
    const QFileInfo info(target);
    // It has to be in the target's folder, since a rename cannot cross file systems.
    QTemporaryFile out(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                       + QStringLiteral(".XXXXXX~"));
    if (!out.open())
        return text("cannot write into \"%1\": %2").arg(info.absolutePath(), out.errorString());
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), kChunk);
        if (n < 0)
            return text("cannot read \"%1\": %2").arg(source, in.errorString());
        if (n == 0)
            break;
        if (out.write(buffer.constData(), n) != n)
            return text("cannot write \"%1\": %2").arg(target, out.errorString());
    }
    // Writes are buffered, so a full disk may show only here, and it must show before the rename.
    if (!out.flush())
        return text("cannot write \"%1\": %2").arg(target, out.errorString());
    out.setPermissions(in.permissions());
    out.close();
    if (std::rename(QFile::encodeName(out.fileName()).constData(),
                    QFile::encodeName(target).constData())
        != 0)
        return text("cannot replace \"%1\": %2").arg(target, QString::fromLocal8Bit(std::strerror(errno)));
    // The temporary name is gone after the rename, so nothing is left to remove.
    out.setAutoRemove(false);
    return QString();
}
