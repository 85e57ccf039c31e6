/*
 * Converts server JSON and the daemon's diff entries into event, commit and starred-item records.
 * The list functions pick the parser for the reply format and make one record per array element.
 * Parsing reports no errors: an unusable time becomes 0, and an element that is not an object
 * still yields a record. Event descriptions pass through the translation helpers here, so the
 * records hold text ready for display.
 */
#include "client/api/activity-records.h"

#include <QCoreApplication>
#include <QDateTime>

#include "client/api/activity-texts.h"
#include "client/utils/json-utils.h"
#include "client/utils/paths.h"
#include "lib/repo.h"

namespace {

// An array element that is no object is handed on as null, so the parsers need no type check of
// their own.
JsonWrapper wrap(const json_t *json)
{
    return JsonWrapper(json_is_object(json) ? json : nullptr);
}

// Milliseconds are cut off: 1500 ms after the epoch gives 1. Text that does not parse gives 0,
// which cannot be told from the epoch itself. A time without an offset is taken as local time.
qint64 isoSeconds(const QString &text)
{
    const QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    return time.isValid() ? time.toMSecsSinceEpoch() / 1000 : 0;
}

// The flag depends on the author alone. An event with an author but no nick shows "anonymous" as
// its nick while its flag stays false.
void setAuthor(DrovEvent &event, const QString &author, const QString &nick)
{
    event.anonymous = author.isEmpty();
    event.author = author.isEmpty() ? QStringLiteral("anonymous") : author;
    event.nick = nick.isEmpty() ? QStringLiteral("anonymous") : nick;
}

// An item that is not a string is added as empty text, so the count matches the array. A missing
// or non-array value has size 0 and adds nothing.
void appendTexts(const json_t *array, QStringList &out)
{
    for (size_t i = 0; i < json_array_size(array); ++i) {
        const json_t *item = json_array_get(array, i);
        out << (json_is_string(item) ? QString::fromUtf8(json_string_value(item)) : QString());
    }
}

QString text(const json_t *value)
{
    return json_is_string(value) ? QString::fromUtf8(json_string_value(value)) : QString();
}

} // namespace

DrovEvent DrovEvent::fromJSON(const json_t *json)
{
    const JsonWrapper w = wrap(json);
    DrovEvent e;
    setAuthor(e, w.getString("author"), w.getString("nick"));
    e.repoId = w.getString("repo_id");
    e.repoName = w.getString("repo_name");
    e.commitId = w.getString("commit_id");
    e.etype = w.getString("etype");
    e.desc = w.getString("desc");
    // This format sends the time as a number, which is taken unchanged; the other two event
    // formats send ISO text.
    e.timestamp = w.getLong("time");
    // For these two types the description sent is replaced by one built from the library name.
    if (e.etype == QLatin1String("repo-create"))
        e.desc = QCoreApplication::translate("DrovEvent", "Created library \"%1\"").arg(e.repoName);
    else if (e.etype == QLatin1String("repo-delete"))
        e.desc = QCoreApplication::translate("DrovEvent", "Deleted library \"%1\"").arg(e.repoName);
    e.desc = translateCommitDesc(e.desc);
    return e;
}

DrovEvent DrovEvent::fromJSONV2(const json_t *json)
{
    const JsonWrapper w = wrap(json);
    DrovEvent e;
    setAuthor(e, w.getString("author_email"), w.getString("author_name"));
    e.repoId = w.getString("repo_id");
    e.repoName = w.getString("repo_name");
    e.commitId = w.getString("commit_id");
    e.etype = w.getString("op_type");
    e.isV2 = true;
    e.timestamp = isoSeconds(w.getString("time"));
    // Sent as text; a number is taken as well.
    const QString daysText = w.getString("days");
    // Text that is not a number gives 0 days.
    const int days = daysText.isEmpty() ? int(w.getLong("days")) : daysText.toInt();
    // The description and operation text are set nowhere else for this format, so both depend on
    // this call.
    translateActivityOperation(w.getString("path"), w.getString("name"), e.repoName, w.getString("obj_type"),
                               e.etype, w.getString("old_repo_name"), w.getString("old_path"),
                               w.getString("old_name"), days, e.desc, e.operationText);
    return e;
}

DrovEvent DrovEvent::fromHistoryJSON(const json_t *json)
{
    const JsonWrapper w = wrap(json);
    DrovEvent e;
    e.commitId = w.getString("commit_id");
    e.timestamp = isoSeconds(w.getString("time"));
    e.desc = translateCommitDesc(w.getString("description"));
    // Takes the first word of the translated description, so it has to follow the line above:
    // "Added x.txt" gives "Added", and a text without a space is taken whole.
    e.operationText = e.desc.section(QLatin1Char(' '), 0, 0);
    e.repoId = w.getString("repo_id");
    e.repoName = w.getString("repo_name");
    setAuthor(e, w.getString("email"), w.getString("name"));
    return e;
}

// A value that is not an array gives an empty list. Kinds other than ACTIVITIES and HISTORY use
// the oldest-style parser, fromJSON.
std::vector<DrovEvent> DrovEvent::listFromJSON(const json_t *json, Kind kind)
{
    std::vector<DrovEvent> events;
    for (size_t i = 0; json_is_array(json) && i < json_array_size(json); ++i) {
        const json_t *item = json_array_get(json, i);
        events.push_back(kind == ACTIVITIES ? fromJSONV2(item)
                         : kind == HISTORY  ? fromHistoryJSON(item)
                                            : fromJSON(item));
    }
    return events;
}

QString DrovEvent::toString() const
{
    // One arg call with all five texts fills the places in a single pass, so a library name
    // containing "%4" is not itself expanded.
    return QStringLiteral("type=\"%1\",author=\"%2\",repo_name=\"%3\",desc=\"%4\",commit=\"%5\"")
        .arg(etype, author, repoName, desc, commitId);
}

CommitDetails CommitDetails::fromJSON(const json_t *json)
{
    CommitDetails d;
    appendTexts(json_object_get(json, "added_files"), d.added_files);
    appendTexts(json_object_get(json, "deleted_files"), d.deleted_files);
    appendTexts(json_object_get(json, "modified_files"), d.modified_files);
    appendTexts(json_object_get(json, "added_dirs"), d.added_dirs);
    appendTexts(json_object_get(json, "deleted_dirs"), d.deleted_dirs);
    const json_t *renamed = json_object_get(json, "renamed_files");
    // The array is flat and read in twos: a, b, c, d becomes (a, b) and (c, d). With an odd count
    // the last read runs past the end, where jansson returns null, and the second name is empty.
    for (size_t i = 0; i < json_array_size(renamed); i += 2)
        d.renamed_files.append({text(json_array_get(renamed, i)), text(json_array_get(renamed, i + 1))});
    return d;
}

// Entries with a status not listed here are skipped, and a null list gives empty details. The list
// is only read, so freeing it remains with the caller.
CommitDetails CommitDetails::fromObjList(GList *entries)
{
    CommitDetails d;
    const auto text = [](const char *value) { return QString::fromUtf8(value); };
    for (GList *p = entries; p; p = p->next) {
        auto *entry = static_cast<DrovikDiffEntry *>(p->data);
        const QString status = text(drovik_diff_entry_get_status(entry));
        const QString name = text(drovik_diff_entry_get_name(entry));
        if (status == QLatin1String("add"))
            d.added_files << name;
        else if (status == QLatin1String("del"))
            d.deleted_files << name;
        else if (status == QLatin1String("mod"))
            d.modified_files << name;
        else if (status == QLatin1String("newdir"))
            d.added_dirs << name;
        else if (status == QLatin1String("deldir"))
            d.deleted_dirs << name;
        else if (status == QLatin1String("mov"))
            d.renamed_files.append({name, text(drovik_diff_entry_get_new_name(entry))});
    }
    return d;
}

StarredItem StarredItem::fromJSON(const json_t *json)
{
    const JsonWrapper w = wrap(json);
    StarredItem item;
    item.repoId = w.getString("repo_id");
    // Some replies name the library id "repo" instead; it is read only when "repo_id" gives
    // nothing.
    if (item.repoId.isEmpty())
        item.repoId = w.getString("repo");
    item.repoName = w.getString("repo_name");
    item.path = w.getString("path");
    item.mtime = w.getLong("mtime");
    item.size = w.getLong("size");
    return item;
}

StarredItem StarredItem::fromJSONV2(const json_t *json)
{
    const JsonWrapper w = wrap(json);
    StarredItem item;
    item.repoId = w.getString("repo_id");
    item.repoName = w.getString("repo_name");
    item.path = w.getString("path");
    // A starred root folder stands for the whole library. Unless is_dir is exactly JSON true, the
    // type keeps its default.
    if (json_is_true(json_object_get(json, "is_dir")))
        item.type = item.path == QLatin1String("/") ? REPO : DIR;
    item.objName = w.getString("obj_name");
    item.mtime = isoSeconds(w.getString("mtime"));
    item.isV2 = true;
    return item;
}

std::vector<StarredItem> StarredItem::listFromJSON(const json_t *json, bool isV2)
{
    std::vector<StarredItem> items;
    for (size_t i = 0; json_is_array(json) && i < json_array_size(json); ++i)
        items.push_back(isV2 ? fromJSONV2(json_array_get(json, i)) : fromJSON(json_array_get(json, i)));
    return items;
}

// The newer format brings its own name; for the older one it is derived from the path.
QString StarredItem::name() const
{
    return isV2 ? objName : getBaseName(path);
}
