/*
 * Turns the server's JSON descriptions of repositories into ServerRepo values and picks an icon
 * for each. listFromJSON applies fromJSON to the array's elements, while listFolderInfoFromJSON
 * reads a separate, smaller answer that maps ids to a folder flag. Input that is not an array
 * gives an empty result rather than an error.
 */
#include "client/utils/server-repo.h"

#include "client/utils/json-utils.h"

namespace {

// Only a JSON true counts; a missing key, a 1 or the text "true" gives false. Null or a non-object
// is accepted as well.
bool isTrue(const json_t *object, const char *key)
{
    return json_is_true(json_object_get(object, key));
}

} // namespace

ServerRepo ServerRepo::fromJSON(const json_t *json)
{
    const JsonWrapper w(json_is_object(json) ? json : nullptr);
    ServerRepo repo;
    repo.id = w.getString("id");
    repo.name = w.getString("name");
    repo.description = w.getString("desc");
    repo.mtime = w.getLong("mtime");
    repo.size = w.getLong("size");
    repo.root = w.getString("root");
    repo.headCommitId = w.getString("head_commit_id");
    repo.encrypted = isTrue(json, "encrypted");
    repo.permission = w.getString("permission");
    // Only exactly "r" makes a repository read-only; "rw" does not.
    repo.readonly = repo.permission == QLatin1String("r");
    repo.isVirtual = isTrue(json, "virtual");
    repo.type = w.getString("type");
    // For group repositories "owner" carries the group's name, and the person is found under
    // "share_from".
    if (repo.isGroupRepo()) {
        repo.ownerName = w.getString("share_from_name");
        repo.owner = w.getString("share_from");
        repo.groupName = w.getString("owner");
        repo.groupId = int(w.getLong("groupid"));
    } else {
        repo.ownerName = w.getString("owner_name");
        repo.owner = w.getString("owner");
    }
    return repo;
}

std::vector<ServerRepo> ServerRepo::listFromJSON(const json_t *json)
{
    std::vector<ServerRepo> repos;
    if (!json_is_array(json))
        return repos;
    size_t i;
    json_t *item;
    // An element that is not an object still adds an entry, so the list is as long as the array.
    json_array_foreach(json, i, item) repos.push_back(fromJSON(item));
    return repos;
}

QMap<QString, bool> ServerRepo::listFolderInfoFromJSON(const json_t *json)
{
    QMap<QString, bool> folders;
    if (!json_is_array(json))
        return folders;
    size_t i;
    json_t *item;
    json_array_foreach(json, i, item)
    {
        // When an id occurs twice, the later entry wins.
        folders.insert(JsonWrapper(json_is_object(item) ? item : nullptr).getString("repo_id"),
                       isTrue(item, "is_folder"));
    }
    return folders;
}

QString ServerRepo::iconPath() const
{
    // The order of tests matters: folders ignore the other flags, and the combined case must come
    // before encrypted and readonly alone, or its icon would never be chosen.
    if (isSubfolder() || isFolder)
        return QStringLiteral(":/images/main-panel/folder.svg");
    if (encrypted && readonly)
        return QStringLiteral(":/images/main-panel/library-readonly-encrypted.svg");
    if (encrypted)
        return QStringLiteral(":/images/main-panel/library-encrypted.svg");
    if (readonly)
        return QStringLiteral(":/images/main-panel/library-readonly.svg");
    return QStringLiteral(":/images/main-panel/library-normal.svg");
}
