#include "client/utils/file-types.h"

#include "client/utils/mime-table.h"

#include <QMimeDatabase>
#include <algorithm>
#include <initializer_list>

namespace {

// Characters after the last "." of the last component, lower-cased.
QString extensionOf(const QString &fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')),
                                     fileName.lastIndexOf(QLatin1Char('\\')));
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return QString();
    return fileName.mid(dot + 1).toLower();
}

bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

QString officeIconType(const QString &mime)
{
    if (mime.contains(QLatin1String("wordprocessingml")))
        return QStringLiteral("ms_word");
    if (mime.contains(QLatin1String("spreadsheetml")))
        return QStringLiteral("ms_excel");
    if (mime.contains(QLatin1String("presentationml")))
        return QStringLiteral("ms_ppt");
    return QString();
}

// The family of a name that the own table does not know, from the shared
// MIME database: its type or one it derives from (Markdown is a kind of
// plain text) decides.
QString sharedDatabaseIconType(const QString &fileName)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QString();
    const QStringList names = QStringList{type.name()} + type.allAncestors();
    for (const QString &name : names) {
        if (name == QLatin1String("application/pdf"))
            return QStringLiteral("pdf");
        for (const char *family : {"image", "text", "audio", "video"}) {
            if (name.startsWith(QLatin1String(family) + QLatin1Char('/')))
                return QString::fromLatin1(family);
        }
    }
    return QString();
}

} // namespace

QString mimeTypeFromFileName(const QString &fileName)
{
    return mimeTypeTable().value(extensionOf(fileName));
}

QString iconTypeFromFileName(const QString &fileName)
{
    const QString m = mimeTypeFromFileName(fileName);
    if (m.isEmpty())
        return extensionOf(fileName).isEmpty() ? QString() : sharedDatabaseIconType(fileName);
    if (m == QLatin1String("application/pdf"))
        return QStringLiteral("pdf");
    for (const char *prefix : {"image", "text", "audio", "video"}) {
        if (m.startsWith(QLatin1String(prefix)))
            return QString::fromLatin1(prefix);
    }
    if (containsAny(m, {"msword", "ms-word"}))
        return QStringLiteral("ms_word");
    if (containsAny(m, {"mspowerpoint", "ms-powerpoint"}))
        return QStringLiteral("ms_ppt");
    if (containsAny(m, {"msexcel", "ms-excel"}))
        return QStringLiteral("ms_excel");
    if (m.contains(QLatin1String("openxmlformats-officedocument")))
        return officeIconType(m);
    if (containsAny(m, {"7z", "rar", "zip"}) || m.startsWith(QLatin1String("application/x-tar")))
        return QStringLiteral("zip");
    return QString();
}

QString fileIconPath(const QString &fileName)
{
    if (extensionOf(fileName).isEmpty())
        return QStringLiteral(":/images/files_v2/file.png");
    const QString type = iconTypeFromFileName(fileName);
    if (type.isEmpty())
        return QStringLiteral(":/images/files_v2/file_unknown.png");
    // Text of any kind (notes, CSV, Markdown, source) shows the lined page.
    if (type == QLatin1String("text"))
        return QStringLiteral(":/images/files_v2/file.png");
    return QStringLiteral(":/images/files_v2/file_%1.png").arg(type);
}

QString folderIconPath()
{
    return QStringLiteral(":/images/files_v2/folder.png");
}
