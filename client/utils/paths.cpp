/*
 * Cuts, joins and expands path strings, and makes folders and copies files. getParentPath and
 * getBaseName share splitPath, so both see one normalised form; the pathJoin overloads end in the
 * list version. expandTilde and makeDirPath build on these helpers.
 */
#include "client/utils/paths.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <optional>

namespace {

struct SplitPath {
    QString path;               // backslashes turned into "/", trailing "/" dropped
    std::optional<qsizetype> lastSlash; // none for "" and one-character paths
};

// "a\b\" gives "a/b" with lastSlash 1, a bare "ab" gives -1, and "///" shrinks to "/" with no
// lastSlash at all.
SplitPath splitPath(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString s = path;
    s.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (s.size() > 1 && s.endsWith(QLatin1Char('/')))
        s.chop(1);
    if (s.size() == 1)
        return {s, std::nullopt};
    return {s, s.lastIndexOf(QLatin1Char('/'))};
}

} // namespace

QString getParentPath(const QString &path)
{
    const SplitPath sp = splitPath(path);
    if (sp.path.size() <= 1)
        return sp.path;
    // Engaged here, because splitPath leaves lastSlash out just for paths of at most one
    // character.
    const qsizetype i = *sp.lastSlash;
    if (i == -1)
        return QString();
    if (i == 0)
        return QStringLiteral("/");
    return sp.path.left(i);
}

QString getBaseName(const QString &path)
{
    const SplitPath sp = splitPath(path);
    if (sp.path.size() > 1 && *sp.lastSlash != -1)
        return sp.path.mid(*sp.lastSlash + 1);
    return sp.path;
}

QString pathJoin(const QString &base, const QStringList &parts)
{
    QString result = base;
    for (const QString &part : parts) {
        // Looked at anew for each part, as result has grown. An empty part still adds a slash: "a"
        // and "" give "a/".
        const bool baseSlash = result.endsWith(QLatin1Char('/'));
        const bool partSlash = part.startsWith(QLatin1Char('/'));
        if (baseSlash && partSlash)
            result += part.mid(1);
        else if (baseSlash || partSlash)
            result += part;
        else
            result += QLatin1Char('/') + part;
    }
    return result;
}

QString pathJoin(const QString &base, const QString &part)
{
    return pathJoin(base, QStringList{part});
}

QString pathJoin(const QString &base, const QString &part1, const QString &part2)
{
    return pathJoin(base, QStringList{part1, part2});
}

QString pathJoin(const QString &base, const QString &part1, const QString &part2,
                 const QString &part3)
{
    return pathJoin(base, QStringList{part1, part2, part3});
}

QString expandVars(const QString &text)
{
    QString result;
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('%'), pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char('%'), open + 1);
        if (close < 0) {
            result += text.mid(pos);
            break;
        }
        result += text.mid(pos, open - pos);
        const QByteArray name = text.mid(open + 1, close - open - 1).toLocal8Bit();
        // An inserted value is not scanned again, and "%%" has an empty name and stays. With A
        // unset, "%A%B%" keeps "%A%" and the search resumes at "B%", which has no closing sign.
        if (!name.isEmpty() && qEnvironmentVariableIsSet(name.constData()))
            result += qEnvironmentVariable(name.constData());
        else
            result += text.mid(open, close - open + 1);
        pos = close + 1;
    }
    return result;
}

QString expandTilde(const QString &path)
{
    if (!path.startsWith(QLatin1Char('~')))
        return path;
    qsizetype end = path.indexOf(QDir::separator(), 1);
    if (end < 0)
        end = path.size();
    const QString user = path.mid(1, end - 1);
    const QString home = QDir::fromNativeSeparators(QDir::homePath());
    // With home "/home/me", "~name/x" gives "/home/name/x", and a lone "~" gives "/home/me/"
    // because pathJoin adds a slash before the empty rest.
    const QString base = user.isEmpty() ? home : getParentPath(home) + QLatin1Char('/') + user;
    return pathJoin(base, path.mid(end));
}

bool containsInvalidFileNameChars(const QString &name)
{
    static const QRegularExpression invalid(QStringLiteral("[<>:\"/\\\\|?*\\x00-\\x1F]"));
    return invalid.match(name).hasMatch();
}

bool makeDirPath(const QString &path)
{
    // A bare name has the parent "", which QDir takes as the current folder.
    return QDir(getParentPath(path)).mkpath(getBaseName(path));
}

bool copyFileNoOverwrite(const QString &src, const QString &dst)
{
    QFile in(src);
    if (!in.exists() || !in.open(QIODevice::ReadOnly))
        return false;
    QFile out(dst);
    // The exists test must precede open, since WriteOnly truncates an existing file.
    if (out.exists() || !out.open(QIODevice::WriteOnly))
        return false;
    // A short write (full disk) must not leave a truncated copy behind: the
    // next attempt would refuse to replace it.
    const QByteArray data = in.readAll();
    // QFile buffers writes, so a full disk may show only at flush.
    if (out.write(data) != data.size() || !out.flush()) {
        out.remove();
        return false;
    }
    return true;
}
