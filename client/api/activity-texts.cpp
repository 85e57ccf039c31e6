/*
 * Turns the English texts of library changes into the user's language. A commit description is
 * first tested for whole-text forms (reverted, recovered, changed, merged); what matches none of
 * them is split into lines, and each line is matched against a table of verbs. Text that is not
 * recognised comes back as it was, so a new server phrase still shows in English. Activities take
 * another path: their object and operation types select the text directly.
 */
#include "client/api/activity-texts.h"

#include <QCoreApplication>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>

#include "client/utils/brand.h"

namespace {

// These are free functions without a class context, so the lookup uses the "QObject" context, and
// catalogue entries must stand under it.
QString tr(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

// Keys are the English verbs as they occur in descriptions; they also form the alternatives of the
// pattern in translateCommitDescLine. The map is built once, at the first call, so the translator
// must be installed before then.
const QMap<QString, QString> &commitVerbTranslations()
{
    static const QMap<QString, QString> verbs = {
        {QStringLiteral("Added"), tr("Added")},
        {QStringLiteral("Added or modified"), tr("Added or modified")},
        {QStringLiteral("Deleted"), tr("Deleted")},
        {QStringLiteral("Removed"), tr("Removed")},
        {QStringLiteral("Modified"), tr("Modified")},
        {QStringLiteral("Renamed"), tr("Renamed")},
        {QStringLiteral("Moved"), tr("Moved")},
        {QStringLiteral("Added directory"), tr("Added directory")},
        {QStringLiteral("Removed directory"), tr("Removed directory")},
        {QStringLiteral("Renamed directory"), tr("Renamed directory")},
        {QStringLiteral("Moved directory"), tr("Moved directory")},
    };
    return verbs;
}

// Sets done to true when the text needs no further translation, and to false when the caller
// should go on with the text returned.
QString translateReverted(QString text, bool *done)
{
    *done = true;
    // Rewriting "repo" to "library" first lets the next test serve both wordings.
    if (text.startsWith(QLatin1String("Reverted repo")))
        text.replace(QLatin1String("repo"), QLatin1String("library"));
    if (text.startsWith(QLatin1String("Reverted library")))
        return text.replace(QLatin1String("Reverted library to status at"), tr("Reverted library to status at"));
    if (text.startsWith(QLatin1String("Reverted file"))) {
        // The description is not yet split into lines here, so the dot must match line breaks too.
        static const QRegularExpression re(QStringLiteral("Reverted file \"(.*)\" to status at (.*)"),
                                           QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch())
            return tr("Reverted file \"%1\" to status at %2.").arg(m.captured(1), m.captured(2));
    }
    *done = false;
    return text;
}

} // namespace

// The order matters: the whole-text forms must be tried before the split, because their wording
// does not follow the verb and quoted name pattern of single lines.
QString translateCommitDesc(const QString &desc)
{
    bool done = false;
    QString text = translateReverted(desc, &done);
    if (done)
        return text;
    if (text.startsWith(QLatin1String("Recovered deleted directory")))
        return text.replace(QLatin1String("Recovered deleted directory"), tr("Recovered deleted directory"));
    if (text.startsWith(QLatin1String("Changed library")))
        return text.replace(QLatin1String("Changed library name or description"),
                            tr("Changed library name or description"));
    // The description of a merge is dropped entirely in favour of one fixed sentence with the
    // brand name.
    if (text.startsWith(QLatin1String("Merged")) || text.startsWith(QLatin1String("Auto merge")))
        return tr("Auto merge by %1 system").arg(brandName());
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = translateCommitDescLine(line);
    return lines.join(QLatin1Char('\n'));
}

// For example, Added "a.txt" and 3 more files gives the verb Added, the name a.txt, the count 3
// and the unit files; each part is translated and the sentence is put together again with a full
// stop.
QString translateCommitDescLine(const QString &line)
{
    const QMap<QString, QString> &verbs = commitVerbTranslations();
    // Some verbs begin with another one, such as "Added" and "Added directory". The space and
    // quote required after the verb make the engine go on to the longer alternative when the
    // shorter one does not fit.
    static const QRegularExpression re(
        QStringLiteral("(%1) \"(.*)\"\\s?(and ([0-9]+) more (files|directories))?")
            .arg(QStringList(verbs.keys()).join(QLatin1Char('|'))));
    const QRegularExpressionMatch m = re.match(line);
    if (!m.hasMatch())
        return line;
    const QString verb = verbs.value(m.captured(1), m.captured(1));
    // Group 3 is the optional "and N more" part; when it is empty, the line names a single item.
    if (m.captured(3).isEmpty())
        return QStringLiteral("%1 \"%2\".").arg(verb, m.captured(2));
    const QString unit = m.captured(5) == QLatin1String("files") ? tr("files") : tr("directories");
    // The multi-argument arg() replaces the markers in one pass, so a file name that contains "%1"
    // stays intact.
    return QStringLiteral("%1 \"%2\" %3 %4.").arg(verb, m.captured(2), tr("and %1 more").arg(m.captured(4)), unit);
}

// The caller should set operation beforehand, since an unknown opType leaves it untouched. A
// rename shows both names, as in "a.txt => b.txt"; folders show full paths, while files show names
// only.
void translateActivityOperation(const QString &path, const QString &name, const QString &repoName,
                                const QString &objType, const QString &opType, const QString &oldRepoName,
                                const QString &oldPath, const QString &oldName, int days, QString &objectName,
                                QString &operation)
{
    const auto op = [&](const char *type) { return opType == QLatin1String(type); };
    // Drafts are files told apart only by this name ending, which changes the create and delete
    // texts.
    const bool isDraft = name.endsWith(QLatin1String("(draft).md"));
    if (objType == QLatin1String("repo")) {
        objectName = op("rename") ? oldRepoName + QLatin1String(" => ") + repoName : repoName;
        if (op("create"))
            operation = tr("Created library");
        else if (op("rename"))
            operation = tr("Renamed library");
        else if (op("delete"))
            operation = tr("Deleted library");
        else if (op("recover"))
            operation = tr("Restored library");
        else if (op("clean_up_trash"))
            operation = days != 0 ? tr("Removed items older than days %1 from trash").arg(days)
                                  : tr("Removed all items from trash");
    } else if (objType == QLatin1String("draft")) {
        // A draft has one text, whatever opType says.
        objectName = name;
        operation = tr("Published draft");
    } else if (objType == QLatin1String("file")) {
        objectName = op("rename") ? oldName + QLatin1String(" => ") + name : name;
        if (op("create"))
            operation = isDraft ? tr("Created draft") : tr("Created file");
        else if (op("rename"))
            operation = tr("Renamed file");
        else if (op("delete"))
            operation = isDraft ? tr("Deleted draft") : tr("Deleted file");
        else if (op("recover"))
            operation = tr("Restored file");
        else if (op("move"))
            operation = tr("Moved file");
        else if (op("edit"))
            operation = tr("Updated file");
    } else {
        // Reached by every other object type, not by one named type, so an unknown type is worded
        // as a folder.
        objectName = op("rename") ? oldPath + QLatin1String(" => ") + path : path;
        if (op("create"))
            operation = tr("Created folder");
        else if (op("rename"))
            operation = tr("Renamed folder");
        else if (op("delete"))
            operation = tr("Deleted folder");
        else if (op("recover"))
            operation = tr("Restored folder");
        else if (op("move"))
            operation = tr("Moved folder");
    }
}
