#include "client/utils/file-types.h"

#include "client/utils/mime-table.h"

#include <QHash>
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

// Families the shared MIME database gives by a type's generic icon, where
// the type's name alone does not tell (OpenDocument sheets and slides,
// most archives). The database gives its generic document icon to many
// kinds of file (object files, PostScript, help files), so that one counts
// for word-processing documents only.
QString genericIconFamily(const QMimeType &type)
{
    static const QHash<QString, QString> families{
        {QStringLiteral("x-office-spreadsheet"), QStringLiteral("ms_excel")},
        {QStringLiteral("x-office-presentation"), QStringLiteral("ms_ppt")},
        {QStringLiteral("package-x-generic"), QStringLiteral("zip")},
    };
    const QString icon = type.genericIconName();
    if (icon == QLatin1String("x-office-document"))
        return containsAny(type.name(), {"opendocument.text", "rtf", "writer", "word"}) ? QStringLiteral("ms_word")
                                                                                        : QString();
    return families.value(icon);
}

// The family of a type in the shared MIME database: its generic icon, then
// its name or one it derives from (Markdown and JSON are kinds of plain text).
QString sharedDatabaseIconType(const QMimeType &type)
{
    if (!type.isValid() || type.isDefault())
        return QString();
    const QString byIcon = genericIconFamily(type);
    if (!byIcon.isEmpty())
        return byIcon;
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

const QMimeDatabase &sharedDatabase()
{
    static const QMimeDatabase database;
    return database;
}

// The family the own table's rules give its media type, or "".
QString tableIconType(const QString &m)
{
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

} // namespace

QString mimeTypeFromFileName(const QString &fileName)
{
    return mimeTypeTable().value(extensionOf(fileName));
}

QString iconTypeFromFileName(const QString &fileName)
{
    if (extensionOf(fileName).isEmpty())
        return QString();
    const QString m = mimeTypeFromFileName(fileName);
    const QString own = tableIconType(m);
    if (!own.isEmpty())
        return own;
    // A type the own rules give no family (JSON, XML, RTF, OpenDocument) or
    // a name the table lacks: the shared database decides, by the table's
    // type where it knows it.
    const QMimeType known = m.isEmpty() ? QMimeType() : sharedDatabase().mimeTypeForName(m);
    if (known.isValid())
        return sharedDatabaseIconType(known);
    return sharedDatabaseIconType(sharedDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension));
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
