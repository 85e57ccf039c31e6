#include "client/utils/file-types.h"

#include "client/utils/mime-table.h"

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

} // namespace

QString mimeTypeFromFileName(const QString &fileName)
{
    return mimeTypeTable().value(extensionOf(fileName));
}

QString iconTypeFromFileName(const QString &fileName)
{
    const QString m = mimeTypeFromFileName(fileName);
    if (m.isEmpty())
        return QString();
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
    QString type = iconTypeFromFileName(fileName);
    if (type.isEmpty())
        type = QStringLiteral("unknown");
    else if (type == QLatin1String("text"))
        type = QStringLiteral("ms_word"); // text files share the word-processor icon
    return QStringLiteral(":/images/files_v2/file_%1.png").arg(type);
}

QString folderIconPath()
{
    return QStringLiteral(":/images/files_v2/folder.png");
}
