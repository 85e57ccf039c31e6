/*
 * Runs file searches and looks up users, groups and contacts, turning the JSON replies into typed
 * lists. The constructors put the search terms into the query, and requestSuccess emits the
 * converted reply or fails when it cannot be parsed. The group and user requests share two
 * converters that skip unusable elements instead of failing the whole reply. A file search also
 * remembers its mode and page, since both affect how the reply is judged and reported.
 */
#include "client/api/requests-search.h"

#include "client/api/api-hooks.h"
#include "client/utils/json-utils.h"

namespace {

QList<DrovikGroup> groupsFromJSON(const json_t *array)
{
    QList<DrovikGroup> groups;
    // The array test sits in the loop condition, so a missing key (null) or a value of another
    // type gives an empty list rather than an error.
    for (size_t i = 0; json_is_array(array) && i < json_array_size(array); ++i) {
        const json_t *item = json_array_get(array, i);
        const json_t *name = json_object_get(item, "name");
        // json_integer_value gives 0 for a missing or non-integer id, so the test for 0 below
        // drops those elements as well as a literal 0.
        const auto id = static_cast<qint32>(json_integer_value(json_object_get(item, "id")));
        if (!json_is_string(name) || id == 0)
            continue;
        DrovikGroup group;
        group.id = id;
        group.name = QString::fromUtf8(json_string_value(name));
        group.owner = JsonWrapper(item).getString("creator");
        groups << group;
    }
    return groups;
}

// Elements without a text "email" are skipped.
QList<DrovikUser> usersFromJSON(const json_t *array, bool full)
{
    QList<DrovikUser> users;
    for (size_t i = 0; json_is_array(array) && i < json_array_size(array); ++i) {
        const json_t *item = json_array_get(array, i);
        if (!json_is_string(json_object_get(item, "email")))
            continue;
        const JsonWrapper w(item);
        DrovikUser user;
        user.email = w.getString("email");
        user.name = w.getString("name");
        // Contacts are read with full set to false, which leaves these two fields unset.
        if (full) {
            user.contact_email = w.getString("contact_email");
            user.avatar_url = w.getString("avatar_url");
        }
        users << user;
    }
    return users;
}

} // namespace

FileSearchRequest::FileSearchRequest(const Account &account, const QString &keyword, int mode, int page,
                                     int perPage, const QString &repoId, const QString &searchPath,
                                     const QString &fileTypes, const QString &fileType, const QString &timeFrom,
                                     const QString &timeTo, const QString &sizeFrom, const QString &sizeTo)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/search/")), METHOD_GET, account.token),
      mPage(page), mMode(mode)
{
    setUrlParam(QStringLiteral("q"), keyword);
    // Any mode but 0 sends just the keyword and, if given, the library id; page, perPage and the
    // filters are ignored. The library goes under repo_id here, but under search_repo in mode 0.
    if (mode != 0) {
        if (!repoId.isEmpty())
            setUrlParam(QStringLiteral("repo_id"), repoId);
        return;
    }
    // Page 0 or below is not sent, which leaves the choice of page to the server.
    if (page > 0)
        setUrlParam(QStringLiteral("page"), QString::number(page));
    setUrlParam(QStringLiteral("per_page"), QString::number(perPage));
    // Pairs each query key with its value so that one loop can leave out the empty ones: a search
    // limited by sizeFrom alone adds size_from and none of the other seven.
    const QPair<const char *, QString> filters[] = {
        {"search_repo", repoId}, {"search_path", searchPath}, {"search_ftypes", fileTypes},
        {"ftype", fileType},     {"time_from", timeFrom},     {"time_to", timeTo},
        {"size_from", sizeFrom}, {"size_to", sizeTo},
    };
    for (const auto &filter : filters)
        if (!filter.second.isEmpty())
            setUrlParam(QString::fromLatin1(filter.first), filter.second);
}

void FileSearchRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("FileSearchResult: ", error);
    const QVariantMap map = mapFromJSON(json.get());
    // In mode 0 a reply without results is a failure. In other modes it passes as a search that
    // found nothing, because the loop below then runs over an empty list.
    if (mMode == 0 && !map.contains(QStringLiteral("results")))
        return failJson();
    std::vector<FileSearchResult> results;
    for (const QVariant &element : map.value(QStringLiteral("results")).toList()) {
        const QVariantMap item = element.toMap();
        if (item.isEmpty())
            continue;
        FileSearchResult r;
        r.repo_id = item.value(QStringLiteral("repo_id")).toString();
        // The name is looked up through the client's library hook, not taken from the reply, so
        // repo_id must be set first and the hook must be installed before a search is answered.
        r.repo_name = apiHooks().libraries->libraryName(r.repo_id);
        r.name = item.value(QStringLiteral("name")).toString();
        r.oid = item.value(QStringLiteral("oid")).toString();
        r.fullpath = item.value(QStringLiteral("fullpath")).toString();
        // last_modified wins when both keys are present; mtime is the fallback.
        if (item.contains(QStringLiteral("last_modified")))
            r.mtime = item.value(QStringLiteral("last_modified")).toLongLong();
        else if (item.contains(QStringLiteral("mtime")))
            r.mtime = item.value(QStringLiteral("mtime")).toLongLong();
        r.size = item.value(QStringLiteral("size")).toLongLong();
        r.is_dir = item.value(QStringLiteral("is_dir")).toBool();
        results.push_back(r);
    }
    // The second argument tells whether this is a follow-up page: false for pages 0 and 1, true
    // from page 2 on. A missing has_more reads as false, so paging ends there.
    emit success(results, mPage > 1, map.value(QStringLiteral("has_more")).toBool());
}

SearchUsersRequest::SearchUsersRequest(const Account &account, const QString &pattern)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/search-user/")), METHOD_GET, account.token),
      mPattern(pattern)
{
    setUrlParam(QStringLiteral("q"), pattern);
}

void SearchUsersRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("SearchUsersRequest: ", error);
    emit success(usersFromJSON(json_object_get(json.get(), "users"), true));
}

FetchGroupsRequest::FetchGroupsRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/groups/")), METHOD_GET, account.token)
{
    setUrlParam(QStringLiteral("with_msg"), QStringLiteral("false"));
}

void FetchGroupsRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("FetchGroupsRequest: ", error);
    // Here the reply itself is the array of groups; the combined request below finds it under the
    // groups key.
    emit success(groupsFromJSON(json.get()));
}

FetchGroupsAndContactsRequest::FetchGroupsAndContactsRequest(const Account &account)
    : DrovikApiRequest(account.getAbsoluteUrl(QStringLiteral("api2/groupandcontacts/")), METHOD_GET, account.token)
{
}

void FetchGroupsAndContactsRequest::requestSuccess(QNetworkReply &reply)
{
    json_error_t error;
    JsonHolder json(parseJSON(reply, &error));
    if (!json)
        return failParse("FetchGroupsAndContactsRequest: ", error);
    // Either key may be missing: that list is then empty and the other is still delivered.
    emit success(groupsFromJSON(json_object_get(json.get(), "groups")),
                 usersFromJSON(json_object_get(json.get(), "contacts"), false));
}
