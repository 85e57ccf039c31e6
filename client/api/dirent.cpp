/*
 * Builds entries either from the server's JSON or from a name given by the caller. JSON entries
 * carry the server's id and time; the others have no id and take the current time. Names are
 * copied as they come, and isValidName is a call of its own.
 */
#include "client/api/dirent.h"

#include <QDateTime>

#include "client/utils/json-utils.h"

namespace {

DrovDirent fresh(DrovDirent::Type type, const QString &name, const ServerRepo &repo)
{
    DrovDirent entry;
    entry.type = type;
    entry.name = name;
    entry.repo = repo;
    entry.mtime = quint64(QDateTime::currentSecsSinceEpoch());
    return entry;
}

} // namespace

DrovDirent DrovDirent::fromJSON(const json_t *json)
{
    const JsonWrapper w(json_is_object(json) ? json : nullptr);
    DrovDirent entry;
    entry.id = w.getString("id");
    entry.name = w.getString("name");
    // Any text but "file" gives DIR, so REPO never comes from here.
    entry.type = w.getString("type") == QLatin1String("file") ? FILE : DIR;
    if (entry.type == FILE)
        entry.size = quint64(w.getLong("size"));
    // Only the exact text "r" sets this; "rw" leaves it false.
    entry.readonly = w.getString("permission") == QLatin1String("r");
    entry.mtime = quint64(w.getLong("mtime"));
    entry.is_locked = w.getBool("is_locked");
    entry.lock_owner = w.getString("lock_owner");
    entry.lock_owner_name = w.getString("lock_owner_name");
    entry.lock_time = w.getLong("lock_time");
    entry.locked_by_me = w.getBool("locked_by_me");
    entry.modifier_name = w.getString("modifier_name");
    entry.starred = w.getBool("starred");
    return entry;
}

QList<DrovDirent> DrovDirent::listFromJSON(const json_t *json)
{
    QList<DrovDirent> list;
    const size_t count = json_is_array(json) ? json_array_size(json) : 0;
    list.reserve(qsizetype(count));
    // An element that is not an object still gets an entry, so indexes match the array.
    for (size_t i = 0; i < count; ++i)
        list.append(fromJSON(json_array_get(json, i)));
    return list;
}

DrovDirent DrovDirent::dir(const QString &name, const ServerRepo &repo)
{
    return fresh(DIR, name, repo);
}

DrovDirent DrovDirent::file(const QString &name, qint64 size, const ServerRepo &repo)
{
    DrovDirent entry = fresh(FILE, name, repo);
    entry.size = quint64(size);
    return entry;
}

bool DrovDirent::isValidName(const QString &name)
{
    // Dots are refused only as the whole name: "..a" passes, ".." and "a/b" do not.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}
