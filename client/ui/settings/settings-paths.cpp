#include "client/ui/settings/settings-paths.h"

#include <QDir>
#include <QFileInfo>

#include "client/services/configurator.h"
#include "client/utils/brand.h"

namespace {

// The path with links resolved as far as it exists; the rest appended.
QString resolvedPath(const QString &path)
{
    QString head = QDir::cleanPath(path);
    QString tail;
    while (!head.isEmpty()) {
        const QString canonical = QFileInfo(head).canonicalFilePath();
        if (!canonical.isEmpty())
            return QDir::cleanPath(canonical + tail);
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash < 0 || head == QLatin1String("/"))
            break;
        tail.prepend(head.mid(slash));
        head.truncate(qMax(slash, 1)); // keeps the root
    }
    return QDir::cleanPath(path);
}

bool startsWithFolder(const QString &outer, const QString &inner)
{
    if (outer.compare(inner, pathCaseSensitivity()) == 0)
        return true;
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    return inner.startsWith(prefix, pathCaseSensitivity());
}

} // namespace

QString normalizePath(const QString &path)
{
    QString text = path.trimmed();
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (text.isEmpty())
        return QString();
    return QDir::cleanPath(QDir(QDir::currentPath()).absoluteFilePath(text));
}

Qt::CaseSensitivity pathCaseSensitivity()
{
    return Qt::CaseSensitive;
}

QString defaultWizardDownloadDir(const Configurator *configurator)
{
    QString base = configurator ? normalizePath(configurator->worktreeDir()) : QString();
    if (base.isEmpty() && configurator) {
        const QString dataDir = normalizePath(configurator->drovikDir());
        if (!dataDir.isEmpty())
            base = QFileInfo(dataDir).path();
    }
    if (base.isEmpty())
        base = QDir::homePath();
    return QDir(base).filePath(getBrand());
}

bool isSameOrInsidePath(const QString &dir, const QString &path)
{
    // By name, and with links resolved: a link to a folder inside would
    // otherwise pass, and a copy into its own source never ends.
    return startsWithFolder(QDir::cleanPath(dir), QDir::cleanPath(path))
        || startsWithFolder(resolvedPath(dir), resolvedPath(path));
}
