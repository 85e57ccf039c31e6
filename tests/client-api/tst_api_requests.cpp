// Every request class against the stand-in server: what reached the server
// (method, path, query, form, token and client-version headers, content
// type, read from the server's request log) and what the request made of
// the reply; then the failures the classes report.
#include <functional>

#include "api-test-env.h"
#include "client/api/requests-account.h"
#include "client/api/requests-activities.h"
#include "client/api/requests-repos.h"
#include "client/api/requests-search.h"
#include "client/api/requests-server.h"
#include "client/api/requests-shares.h"
#include "client/api/requests-sso.h"
#include "client/services/repo-service.h"
#include "tests/support/qt-test-main.h"

namespace {

const char kForm[] = "application/x-www-form-urlencoded";

// What requests() compares with the first logged request. The helpers below fill it by position,
// so a change in the order of the fields has to be made in them too.
struct Expect {
    QString method;
    QString path;
    QVariantMap query;
    QVariantMap form; // compared when the request sends a form
    bool hasForm = false;
    // False means that the Authorization header must be missing, not merely that it goes
    // unchecked.
    bool token = true;
};

// Builds the request and connects its success signal to a description of
// the result.
using Maker = std::function<DrovikApiRequest *(QString *result)>;

// hasForm is false here, so requests() also insists that no content type was sent.
Expect get(const QString &path, const QVariantMap &query = {}, bool token = true)
{
    return {"GET", path, query, {}, false, token};
}
Expect del(const QString &path, const QVariantMap &query)
{
    return {"DELETE", path, query, {}, false, true};
}
// An empty form still counts as a form: a row that passes {} expects the form content type with no
// fields, as the logout row does.
Expect withForm(const QString &method, const QString &path, const QVariantMap &form, const QVariantMap &query = {},
                bool token = true)
{
    return {method, path, query, form, true, token};
}

// Gives a result text that is never empty. requests() waits for a non-empty result, so a bare
// false must not turn into an empty string.
QString yes(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

Q_DECLARE_METATYPE(Maker)
Q_DECLARE_METATYPE(Expect)

class TestApiRequests : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    // The name is set by hand in initTestCase() and reappears as the username in the download
    // information.
    Account account;
    // Filled in by initTestCase() and used to build the rows, so they have to be complete before
    // the first data function runs.
    QString token, docs, secret, bobLibrary, headCommit, ssoToken;
    int groupId = 0;

    QString base() const { return server->url.toString(); }

    // Ties the success signal to a text in result and hands the request back, so a row can build
    // and connect in one expression. The text must not be empty, because requests() takes an empty
    // result to mean that no answer has come yet.
    template <typename R, typename Signal, typename Describe>
    static R *watch(R *request, QString *result, Signal signal, Describe describe)
    {
        // The request is its own context object, so the connection ends with it. describe receives
        // what the signal carries, argument for argument, and therefore has to accept the whole
        // list even where it uses one of them.
        QObject::connect(request, signal, request, [result, describe](auto &&...args) {
            *result = describe(args...);
        });
        return request;
    }

private slots:
    // Seeds the server through its admin calls and remembers the ids the rows need. The order
    // matters: the file must exist before the library is seeded, and the second user before his
    // library is made and shared.
    void initTestCase()
    {
        env = new ApiTestEnv;
        server = new TestServer({"--library", "Secret:pw"});
        QVERIFY(server->url.isValid());
        applet = new TestApplet(*env);
        token = server->login();
        account = Account(server->url, kUser, token);
        account.accountInfo.name = "alice";
        docs = server->newLibrary("Docs");
        QDir(env->path("seed")).mkpath(".");
        QFile file(env->path("seed/notes.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // These five bytes are the whole content of the library, which is where the size in
        // "Docs|5" comes from.
        file.write("hello");
        // Closing writes the text out before the server is told to read the folder.
        file.close();
        // The commit made by seeding is the one the "commit changes" row asks about, where
        // notes.txt has to appear as added.
        headCommit = server->admin("POST", "libraries/" + docs + "/seed", {{"folder", env->path("seed")}})
                         .toObject()
                         .value("head")
                         .toString();
        // The library "Secret" was created by the server's own start option, so its id is not
        // known here and has to be looked up by name in the library list.
        const QJsonArray repos =
            QJsonDocument::fromJson(server->call("GET", server->url.resolved(QUrl("/api2/repos/")), {},
                                                 {{"Authorization", ("Token " + token).toUtf8()}}))
                .array();
        for (const QJsonValue &repo : repos)
            if (repo["name"] == "Secret")
                secret = repo["id"].toString();
        server->admin("POST", "users", {{"email", "bob@example.org"}, {"password", "pw"}});
        bobLibrary = server->newLibrary("Bobs", "bob@example.org");
        // Read permission for the test user is what makes this library appear as "Bobs:srepo:r" in
        // the list.
        server->admin("POST", "libraries/" + bobLibrary + "/permission",
                      {{"email", kUser}, {"permission", "r"}});
        groupId = server->admin("POST", "groups", {{"name", "Team"}, {"creator", kUser}}).toObject()["id"].toInt();
        server->admin("POST", "starred", {{"email", kUser}, {"repo_id", docs}, {"path", "/notes.txt"}});
        // The second star is on the library itself, so the two starred rows can tell the replies
        // apart: the first expects the file in front, the second counts both items.
        server->admin("POST", "starred", {{"email", kUser}, {"repo_id", docs}, {"path", "/"}, {"is_dir", true}});
        // The link ends in a slash, so the last section is empty and the token is the one before
        // it: ".../abc/" gives "abc".
        ssoToken = QJsonDocument::fromJson(
                       server->call("POST", server->url.resolved(QUrl("/api2/client-sso-link/")), {}, {}))
                       .object()["link"]
                       .toString()
                       .section('/', -2, -2);
        ServerRepo docsRepo;
        docsRepo.id = docs;
        docsRepo.name = "Docs";
        RepoService::instance()->setServerRepos({docsRepo});
        // Stops here if any of the ids is missing. Qt runs no test function after a failed
        // initTestCase(), so the rows are not built from empty ids.
        QVERIFY(!secret.isEmpty() && !headCommit.isEmpty() && groupId > 0 && !ssoToken.isEmpty());
    }
    void cleanupTestCase()
    {
        delete applet;
        delete server;
        delete env;
    }

    // The rows run in order against one server and are not independent. The library count of 3
    // holds before the rows that create libraries, "default library" must come before its
    // creation, and the folder's shares are read after they are made and before one is removed. A
    // new row that changes the server belongs where it does not upset these.
    void requests_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<Expect>("expect");
        QTest::addColumn<QString>("expected");
        const QString repo = "/api2/repos/" + docs + "/";
        const QString clientId = gApplet->getUniqueClientId();
        // Stores the maker without calling it; the request is built later, in requests(), after
        // the log has been cleared.
        auto row = [](const char *name, Maker make, Expect expect, const QString &result) {
            QTest::newRow(name) << make << expect << result;
        };

        row("ping", [this](QString *r) {
            return watch(new PingServerRequest(server->url), r, &PingServerRequest::success, [] { return "ok"; });
        }, get("/api2/ping/", {}, false), "ok");
        // A second login of the same user has to return the token already held. No two-step token
        // comes with it, so nothing follows the bar in "yes|".
        row("login", [this](QString *r) {
            return watch(new LoginRequest(server->url, kUser, kPassword, "pc"), r, &LoginRequest::success,
                         [this](const QString &t, const QString &s2fa) { return yes(t == token) + "|" + s2fa; });
        }, withForm("POST", "/api2/auth-token/", {{"username", kUser}, {"password", kPassword},
            {"platform", "linux"}, {"device_id", clientId}, {"device_name", "pc"}, {"client_version", "2.9.2"},
            {"platform_version", ""}}, {}, false), "yes|");
        row("server info", [this](QString *r) {
            return watch(new ServerInfoRequest(account), r, &ServerInfoRequest::success, [](const ServerInfo &i) {
                return i.getVersionString() + "|" + i.getFeatureStrings().join(',');
            });
        }, get("/api2/server-info/"), "11.0.0|drovik-pro,file-search");
        // Given an address and not an account, the same request has to go out without a token.
        row("server info of an address", [this](QString *r) {
            return watch(new ServerInfoRequest(server->url), r, &ServerInfoRequest::success,
                         [](const ServerInfo &i) { return yes(i.proEdition); });
        }, get("/api2/server-info/", {}, false), "yes");
        row("logout device", [this](QString *r) {
            return watch(new LogoutDeviceRequest(account), r, &LogoutDeviceRequest::success, [] { return "ok"; });
        }, withForm("POST", "/api2/logout-device/", {}), "ok");
        row("unseen notifications", [this](QString *r) {
            return watch(new GetUnseenDrovwebNotificationsRequest(account), r,
                         &GetUnseenDrovwebNotificationsRequest::success, [](int n) { return QString::number(n); });
        }, get("/api2/unseen_messages/"), "0");
        row("library list", [this](QString *r) {
            return watch(new ListReposRequest(account), r, &ListReposRequest::success,
                         [](const std::vector<ServerRepo> &repos) {
                             QStringList names;
                             for (const ServerRepo &r : repos)
                                 names << r.name + ":" + r.type + ":" + r.permission;
                             // Sorting makes the comparison independent of the order in which the
                             // server lists the libraries.
                             names.sort();
                             return names.join(',');
                         });
        }, get("/api2/repos/"), "Bobs:srepo:r,Docs:repo:rw,Secret:repo:rw");
        // "3no" is the number of libraries followed by the folder flag of Docs.
        row("web library list", [this](QString *r) {
            return watch(new ListWebReposRequest(account), r, &ListWebReposRequest::success,
                         [this](const QMap<QString, bool> &m) { return QString::number(m.size()) + yes(m.value(docs)); });
        }, get("/api/v2.1/repos/"), "3no");
        // The true passed in comes back as the read-only flag. The server address is expected with
        // a closing slash, and the username is the account's display name "alice", not its login
        // address.
        row("download info", [this](QString *r) {
            return watch(new DownloadRepoRequest(account, docs, true), r, &DownloadRepoRequest::success,
                         [this](const RepoDownloadInfo &i) {
                             return i.repo_name + "|" + yes(!i.token.isEmpty()) + "|" + yes(i.readonly) + "|" +
                                    yes(i.more_info.contains("\"server_url\": \"" + base() + "/\"")) + "|" +
                                    yes(i.more_info.contains("\"username\": \"alice\""));
                         });
        }, get(repo + "download-info/"), "Docs|yes|yes|yes|yes");
        row("library", [this](QString *r) {
            return watch(new GetRepoRequest(account, docs), r, &GetRepoRequest::success,
                         [](const ServerRepo &s) { return s.name + "|" + QString::number(s.size); });
        }, get(repo), "Docs|5");
        // The null password adds no field: the form must hold just name and desc, and the library
        // comes back unencrypted.
        row("create library", [this](QString *r) {
            return watch(new CreateRepoRequest(account, "New", "d", QString()), r, &CreateRepoRequest::success,
                         [](const RepoDownloadInfo &i) { return i.repo_name + "|" + yes(i.encrypted); });
        }, withForm("POST", "/api2/repos/", {{"name", "New"}, {"desc", "d"}}), "New|no");
        const QString keyRepo = "0b8a1f2e-0000-4000-8000-000000000042";
        // The key material is passed on as given and the empty magic is still sent as a field. The
        // result shows the first eight characters of the chosen id, the encryption version, and
        // whether the salt found its way into more_info.
        row("create encrypted library", [this, keyRepo](QString *r) {
            return watch(new CreateRepoRequest(account, "Key", "", 4, keyRepo, "", QString(96, 'b'), QString(64, 'c'),
                                               "pbkdf2_sha256", "1000", QString(64, 'd')),
                         r, &CreateRepoRequest::success, [](const RepoDownloadInfo &i) {
                             return i.repo_id.left(8) + "|" + QString::number(i.enc_version) + "|" +
                                    yes(i.more_info.contains("\"repo_salt\": \"" + QString(64, 'c') + "\""));
                         });
        }, withForm("POST", "/api2/repos/", {{"name", "Key"}, {"desc", ""}, {"enc_version", "4"},
            {"repo_id", keyRepo}, {"magic", ""}, {"random_key", QString(96, 'b')}, {"salt", QString(64, 'c')},
            {"pwd_hash_algo", "pbkdf2_sha256"}, {"pwd_hash_params", "1000"}, {"pwd_hash", QString(64, 'd')}}),
            "0b8a1f2e|4|yes");
        // An id has 36 characters, 32 digits and 4 dashes, which is enough to recognise it without
        // knowing its value.
        row("sub-folder library", [this](QString *r) {
            return watch(new CreateSubrepoRequest(account, "Sub", docs, "/notes"), r,
                         &CreateSubrepoRequest::success, [](const QString &id) { return yes(id.size() == 36); });
        }, get(repo + "dir/sub_repo/", {{"p", "/notes"}, {"name", "Sub"}}), "yes");
        // "no" is the missing library followed by an empty id.
        row("default library", [this](QString *r) {
            return watch(new GetDefaultRepoRequest(account), r, &GetDefaultRepoRequest::success,
                         [](bool exists, const QString &id) { return yes(exists) + id; });
        }, get("/api2/default-repo/"), "no");
        row("create default library", [this](QString *r) {
            return watch(new CreateDefaultRepoRequest(account), r, &CreateDefaultRepoRequest::success,
                         [](const QString &id) { return yes(id.size() == 36); });
        }, withForm("POST", "/api2/default-repo/", {}), "yes");
        row("library password", [this](QString *r) {
            return watch(new SetRepoPasswordRequest(account, secret, "pw"), r, &SetRepoPasswordRequest::success,
                         [] { return "ok"; });
        }, withForm("POST", "/api2/repos/" + secret + "/", {{"password", "pw"}}), "ok");
        // The success signal is described without arguments, so the tokens are read from the
        // request itself; that is why the lambda captures it.
        row("token batch", [this](QString *r) {
            auto *request = new SingleBatchRepoTokensRequest(account, {docs, secret});
            return watch(request, r, &SingleBatchRepoTokensRequest::success,
                         [request] { return QString::number(request->repoTokens().size()); });
        }, get("/api2/repo-tokens/", {{"repos", docs + "," + secret}}), "2");
        // Offset 0 is sent as page 1 with ten entries per page, and the empty library id is sent
        // too. The result "yes-1" is "yes" for a non-empty list followed by -1 as the next offset.
        row("events, first page", [this](QString *r) {
            return watch(new GetEventsRequest(account, 0, 0, QString()), r, &GetEventsRequest::success,
                         [](const std::vector<DrovEvent> &events, int more) {
                             return yes(!events.empty()) + QString::number(more);
                         });
        }, get("/api2/events/", {{"repo_id", ""}, {"page", "1"}, {"per_page", "10"}}), "yes-1");
        // Any other start is sent as start alone, without page numbers. The list is empty, so the
        // result reads 0 followed by -1.
        row("events from an offset", [this](QString *r) {
            return watch(new GetEventsRequest(account, 15, 0, QString()), r, &GetEventsRequest::success,
                         [](const std::vector<DrovEvent> &events, int more) {
                             return QString::number(events.size()) + QString::number(more);
                         });
        }, get("/api2/events/", {{"start", "15"}}), "0-1");
        // With a library given, the request goes to that library's history instead, and the offset
        // 3 does not appear in the query.
        row("library history", [this](QString *r) {
            return watch(new GetEventsRequest(account, 3, 1, docs), r, &GetEventsRequest::success,
                         [](const std::vector<DrovEvent> &events, int) {
                             return QString::number(events.size()) + "|" + events.front().operationText;
                         });
        }, get("/api/v2.1/repos/" + docs + "/history/"), "2|Added");
        // Page and avatar size reach the server; the 25 in between does not.
        row("activities", [this](QString *r) {
            return watch(new GetEventsRequestV2(account, 1, 25, 36), r, &GetEventsRequestV2::success,
                         [](const std::vector<DrovEvent> &events) { return yes(events.front().isV2); });
        }, get("/api/v2.1/activities/", {{"page", "1"}, {"avatar_size", "36"}}), "yes");
        row("commit changes", [this](QString *r) {
            return watch(new GetCommitDetailsRequest(account, docs, headCommit), r, &GetCommitDetailsRequest::success,
                         [](const CommitDetails &d) { return d.added_files.join(','); });
        }, get("/api2/repo_history_changes/" + docs + "/", {{"commit_id", headCommit}}), "notes.txt");
        row("starred files", [this](QString *r) {
            return watch(new GetStarredFilesRequest(account), r, &GetStarredFilesRequest::success,
                         [](const std::vector<StarredItem> &items) { return items.front().name(); });
        }, get("/api2/starredfiles/"), "notes.txt");
        // "22" is two separate numbers: two items, and the type value 2 of the last one.
        row("starred items", [this](QString *r) {
            return watch(new GetStarredFilesRequestV2(account), r, &GetStarredFilesRequestV2::success,
                         [](const std::vector<StarredItem> &items) {
                             return QString::number(items.size()) + QString::number(items.back().type);
                         });
        }, get("/api/v2.1/starred-items/"), "22");
        // This request is built from a bare address without an account, so no token may go with
        // it, although the image lies on the same server.
        row("image", [this](QString *r) {
            return watch(new FetchImageRequest(base() + "/media/custom/logo.png"), r, &FetchImageRequest::success,
                         [](const QImage &i) { return QString::number(i.width()); });
        }, get("/media/custom/logo.png", {}, false), "64");
        row("avatar", [this](QString *r) {
            return watch(new GetAvatarRequest(account, kUser, -1, 256), r, &GetAvatarRequest::success,
                         [](const QImage &i) { return QString::number(i.width()); });
        }, get(QString("/api2/avatars/user/%1/resized/256/").arg(kUser)), "256");
        row("web login token", [this](QString *r) {
            return watch(new GetLoginTokenRequest(account, "/repo/"), r, &GetLoginTokenRequest::success,
                         [](const QString &t) { return yes(!t.isEmpty()); });
        }, withForm("POST", "/api2/client-login/", {}), "yes");
        row("account info", [this](QString *r) {
            return watch(new FetchAccountInfoRequest(account), r, &FetchAccountInfoRequest::success,
                         [](const AccountInfo &i) { return i.email + "|" + i.name; });
        }, get("/api2/account/info/"), QString(kUser) + "|alice");
        row("custom logo", [this](QString *r) {
            return watch(new FetchCustomLogoRequest(QUrl(base() + "/media/custom/logo.png")), r,
                         &FetchCustomLogoRequest::success, [](const QUrl &u) { return u.path(); });
        }, get("/media/custom/logo.png", {}, false), "/media/custom/logo.png");
        // The token travels in the form and not in the header, so the row expects a token field
        // and no Authorization.
        row("remote wipe report", [this](QString *r) {
            return watch(new RemoteWipeReportRequest(account), r, &RemoteWipeReportRequest::success,
                         [] { return "ok"; });
        }, withForm("POST", "/api2/device-wiped/", {{"token", token}}, {}, false), "ok");
        // The object id "oid" is not sent; path and size are the whole query.
        row("thumbnail", [this](QString *r) {
            return watch(new GetThumbnailRequest(account, docs, "/notes.txt", "oid", 48), r,
                         &GetThumbnailRequest::success, [](const QPixmap &p) { return QString::number(p.width()); });
        }, get(repo + "thumbnail/", {{"p", "/notes.txt"}, {"size", "48"}}), "48");
        row("search", [this](QString *r) {
            return watch(new FileSearchRequest(account, "notes", 0, 1, 10), r, &FileSearchRequest::success,
                         [](const std::vector<FileSearchResult> &hits, bool more, bool has) {
                             return hits.front().fullpath + "|" + hits.front().repo_name + "|" + yes(more) + yes(has);
                         });
        }, get("/api2/search/", {{"q", "notes"}, {"page", "1"}, {"per_page", "10"}}), "/notes.txt|Docs|nono");
        // Inside a library the query holds just the words and the library id, without page and
        // per_page. "0yes" means no hits, with more still reported.
        row("search in a library", [this](QString *r) {
            return watch(new FileSearchRequest(account, "zzz", 1, 2, 10, docs), r, &FileSearchRequest::success,
                         [](const std::vector<FileSearchResult> &hits, bool more, bool) {
                             return QString::number(hits.size()) + yes(more);
                         });
        }, get("/api2/search/", {{"q", "zzz"}, {"repo_id", docs}}), "0yes");
        row("user search", [this](QString *r) {
            return watch(new SearchUsersRequest(account, "bob"), r, &SearchUsersRequest::success,
                         [](const QList<DrovikUser> &users) { return users.front().email; });
        }, get("/api2/search-user/", {{"q", "bob"}}), "bob@example.org");
        row("groups", [this](QString *r) {
            return watch(new FetchGroupsRequest(account), r, &FetchGroupsRequest::success,
                         [](const QList<DrovikGroup> &groups) { return groups.front().name + "|" + groups.front().owner; });
        }, get("/api2/groups/", {{"with_msg", "false"}}), QString("Team|") + kUser);
        // The result joins the number of groups and the first contact's address.
        row("groups and contacts", [this](QString *r) {
            return watch(new FetchGroupsAndContactsRequest(account), r, &FetchGroupsAndContactsRequest::success,
                         [](const QList<DrovikGroup> &groups, const QList<DrovikUser> &contacts) {
                             return QString::number(groups.size()) + contacts.front().email;
                         });
        }, get("/api2/groupandcontacts/"), "1bob@example.org");
        DrovikUser bob;
        bob.email = "bob@example.org";
        // The folder goes in the query and the person in the form. The 0 after the permission
        // marks a share with a user, so the group id of 0 is not sent.
        row("share with a user", [this, bob](QString *r) {
            return watch(new PrivateShareRequest(account, docs, "/", bob, 0, READ_ONLY, 0,
                                                 PrivateShareRequest::SHARE_ITEM),
                         r, &PrivateShareRequest::success, [] { return "ok"; });
        }, withForm("PUT", repo + "dir/shared_items/", {{"permission", "r"}, {"share_type", "user"},
            {"username", "bob@example.org"}}, {{"p", "/"}}), "ok");
        // The 1 after the permission marks a share with a group: group_id takes the place of the
        // username, and the empty user is ignored.
        row("share with a group", [this](QString *r) {
            return watch(new PrivateShareRequest(account, docs, "/", DrovikUser(), groupId, READ_WRITE, 1,
                                                 PrivateShareRequest::SHARE_ITEM),
                         r, &PrivateShareRequest::success, [] { return "ok"; });
        }, withForm("PUT", repo + "dir/shared_items/", {{"permission", "rw"}, {"share_type", "group"},
            {"group_id", QString::number(groupId)}}, {{"p", "/"}}), "ok");
        // A change is a POST whose form holds the new permission alone; the target moves from the
        // form to the query. It works on the share the row before has made.
        row("change a group share", [this](QString *r) {
            return watch(new PrivateShareRequest(account, docs, "/", DrovikUser(), groupId, READ_ONLY, 1,
                                                 PrivateShareRequest::UPDATE_SHARE_ITEM),
                         r, &PrivateShareRequest::success, [] { return "ok"; });
        }, withForm("POST", repo + "dir/shared_items/", {{"permission", "r"}},
            {{"p", "/"}, {"share_type", "group"}, {"group_id", QString::number(groupId)}}), "ok");
        // Needs the three share rows above. Both permissions print as 1: the user was given read
        // access from the start, and the group was lowered to it from read and write by the
        // previous row.
        row("shares of a folder", [this](QString *r) {
            return watch(new GetPrivateShareItemsRequest(account, docs, "/"), r, &GetPrivateShareItemsRequest::success,
                         [](const QList<GroupShareInfo> &groups, const QList<UserShareInfo> &users) {
                             return groups.front().group.name + QString::number(groups.front().permission) +
                                    users.front().user.email + QString::number(users.front().permission);
                         });
        }, get(repo + "dir/shared_items/", {{"p", "/"}}), "Team1bob@example.org1");
        // A DELETE carries no form, so folder, kind and name of the share are all in the query.
        row("remove a user share", [this, bob](QString *r) {
            return watch(new PrivateShareRequest(account, docs, "/", bob, 0, READ_ONLY, 0,
                                                 PrivateShareRequest::REMOVE_SHARE_ITEM),
                         r, &PrivateShareRequest::success, [] { return "ok"; });
        }, del(repo + "dir/shared_items/", {{"p", "/"}, {"share_type", "user"}, {"username", "bob@example.org"}}),
            "ok");
        // Takes the shared library away from the test user, so a row that counts on seeing it has
        // to stand further up.
        row("leave a shared library", [this](QString *r) {
            return watch(new UnshareRepoRequest(account, bobLibrary, "bob@example.org"), r,
                         &UnshareRepoRequest::success, [] { return "ok"; });
        }, del("/api2/beshared-repos/" + bobLibrary + "/", {{"share_type", "personal"}, {"from", "bob@example.org"}}),
            "ok");
        // The null password leaves no field in the form.
        row("upload link", [this](QString *r) {
            return watch(new CreateFileUploadLinkRequest(account, docs, "/", QString()), r,
                         &CreateFileUploadLinkRequest::success,
                         [this](const UploadLinkInfo &i) { return yes(i.link.startsWith(base())) + i.path; });
        }, withForm("POST", "/api/v2.1/upload-links/", {{"repo_id", docs}, {"path", "/"}}), "yes/");
        row("log upload link", [this](QString *r) {
            return watch(new GetUploadFileLinkRequest(base() + "/api2/log-upload-link/"), r,
                         &GetUploadFileLinkRequest::success, [this](const QString &l) { return yes(l.startsWith(base())); });
        }, get("/api2/log-upload-link/", {}, false), "yes");
        // A POST with an empty form: the device details go in the query under their own prefix,
        // unlike the login, which sends them in the form.
        row("sign-on link", [this](QString *r) {
            return watch(new ClientSSOLinkRequest(server->url, "pc"), r, &ClientSSOLinkRequest::success,
                         [](const QString &l) { return yes(l.contains("/client-sso/")); });
        }, withForm("POST", "/api2/client-sso-link/", {}, {{"shib_platform", "linux"}, {"shib_device_id", clientId},
            {"shib_device_name", "pc"}, {"shib_client_version", "2.9.2"}, {"shib_platform_version", ""}}, false),
            "yes");
        // Nobody has signed in through this link, so the status is "waiting" and the API token
        // after the bar is empty.
        row("sign-on status", [this](QString *r) {
            return watch(new ClientSSOStatusRequest(server->url, ssoToken), r, &ClientSSOStatusRequest::success,
                         [](const ClientSSOStatus &s) { return s.status + "|" + s.apiToken; });
        }, get("/api2/client-sso-link/" + ssoToken + "/", {}, false), "waiting|");
    }
    void requests()
    {
        QFETCH(Maker, make);
        QFETCH(Expect, expect);
        // The checks read the first entry of the log, so what earlier rows and the setup left
        // there has to go.
        server->clearRequests();
        QString result, error;
        DrovikApiRequest *request = make(&result);
        connect(request, &DrovikApiRequest::failed, request, [&error](const ApiError &e) { error = e.toString(); });
        request->send();
        // Ends on success or failure, so a failing request shows its error in the next comparison
        // and does not run into the time limit.
        QVERIFY(waitFor([&] { return !result.isEmpty() || !error.isEmpty(); }));
        request->deleteLater();
        QCOMPARE(error, QString());
        QFETCH(QString, expected);
        QCOMPARE(result, expected);

        const QList<QJsonObject> log = server->requests();
        QVERIFY(!log.isEmpty());
        // The first entry is the request as it was sent; later ones would come from whatever
        // followed it.
        const QJsonObject sent = log.first();
        const QJsonObject headers = sent["headers"].toObject();
        QCOMPARE(sent["method"].toString(), expect.method);
        QCOMPARE(sent["path"].toString(), expect.path);
        QCOMPARE(sent["query"].toObject().toVariantMap(), expect.query);
        QCOMPARE(headers["X-Drovik-Client-Version"].toString(), QString("2.9.2"));
        // A header missing from the log reads as an empty string, so this also checks that no
        // token went along where none is expected.
        QCOMPARE(headers["Authorization"].toString(), expect.token ? "Token " + token : QString());
        QCOMPARE(headers["Content-Type"].toString(), expect.hasForm ? QString(kForm) : QString());
        if (expect.hasForm)
            QCOMPARE(sent["form"].toObject().toVariantMap(), expect.form);
    }

    void failures_data()
    {
        QTest::addColumn<std::function<DrovikApiRequest *()>>("make");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("expected");
        using Make = std::function<DrovikApiRequest *()>;
        // The status 200 matters: the failure has to come from the body, not from the HTTP code.
        QTest::newRow("reply not JSON") << Make([this] { return new FetchAccountInfoRequest(account); })
                                        << QJsonObject{{"path", "/api2/account/info/"}, {"status", 200},
                                                       {"body", "<html>"}}
                                        << "Parse json Error";
        // The reply is valid JSON with the right key, but the token is a number. It must be
        // refused and not turned into text.
        QTest::newRow("login token is a number")
            << Make([this] { return new LoginRequest(server->url, kUser, kPassword, "pc"); })
            << QJsonObject{{"path", "/api2/auth-token/"}, {"status", 200}, {"body", "{\"token\": 5}"}}
            << "Parse json Error";
        // The server's own status 443 gets a text of its own instead of the general one with the
        // number.
        QTest::newRow("quota") << Make([this] { return new CreateFileUploadLinkRequest(account, docs, "/"); })
                               << QJsonObject{{"path", "/api/v2.1/upload-links/"}, {"status", 443}}
                               << "The storage quota has been used up";
        // No fault is needed, since ping answers properly with a text that is no image. The 400 is
        // thus set by the client, not sent by the server.
        QTest::newRow("image that does not decode")
            << Make([this] { return new FetchImageRequest(base() + "/api2/ping/"); }) << QJsonObject()
            << "The server answered with error 400";
        // An empty status counts as a broken reply, so a caller that polls does not have to deal
        // with it as a state.
        QTest::newRow("empty sign-on status")
            << Make([this] { return new ClientSSOStatusRequest(server->url, ssoToken); })
            << QJsonObject{{"path", "/api2/client-sso-link/"}, {"status", 200}, {"body", "{\"status\": \"\"}"}}
            << "Parse json Error";
        QTest::newRow("unknown library")
            << Make([this] { return new GetRepoRequest(account, "0b8a1f2e-0000-4000-8000-00000000dead"); })
            << QJsonObject() << "The server answered with error 404";
        // Port 1 is expected to have no listener, so the refused connection gives a network error
        // without any server involved.
        QTest::newRow("no server") << Make([] { return new PingServerRequest(QUrl("http://127.0.0.1:1/")); })
                                   << QJsonObject() << "Network Error: Connection refused";
    }
    void failures()
    {
        QFETCH(QJsonObject, fault);
        // Rows with an empty object run against the server as it is.
        if (!fault.isEmpty())
            server->addFault(fault);
        QFETCH(std::function<DrovikApiRequest *()>, make);
        DrovikApiRequest *request = make();
        QString error;
        connect(request, &DrovikApiRequest::failed, request, [&error](const ApiError &e) { error = e.toString(); });
        request->send();
        // Success is not connected, so a request that unexpectedly succeeds shows up as a failed
        // wait.
        QVERIFY(waitFor([&] { return !error.isEmpty(); }));
        request->deleteLater();
        // Cleared before the comparison, because a failing QCOMPARE leaves the function and the
        // fault would stay for the next row.
        server->clearFaults();
        QFETCH(QString, expected);
        QCOMPARE(error, expected);
    }

    void secretsStayOutOfLogs()
    {
        // A message handler is a plain function pointer, so the lambda cannot capture anything; a
        // static list is the way for it to reach the messages. Being static it outlives the call
        // and is emptied first.
        static QStringList messages;
        messages.clear();
        QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { messages << text; });
        // The time in the password makes it unique, so a hit in the log cannot be a chance match
        // with other text.
        const QString password = "pw-" + QString::number(QDateTime::currentMSecsSinceEpoch());
        // The server echoes the password back in its error body.
        server->addFault({{"path", "/api2/auth-token/"}, {"status", 400}, {"body", "bad " + password}});
        // The secret takes three routes: the form of the login together with its echoed error, the
        // path of the sign-on status, and the query of the search. The first two are expected to
        // fail; the search may succeed or fail.
        QList<DrovikApiRequest *> requests{new LoginRequest(server->url, kUser, password, "pc"),
                                           new ClientSSOStatusRequest(server->url, "sso-" + password),
                                           new SearchUsersRequest(account, password)};
        int done = 0;
        for (DrovikApiRequest *request : requests) {
            connect(request, &DrovikApiRequest::failed, request, [&done] { ++done; });
            request->send();
        }
        // A search without hits can still be a success, so its success counts too. Without this
        // line done might stop at 2.
        connect(static_cast<SearchUsersRequest *>(requests[2]), &SearchUsersRequest::success, this, [&done] { ++done; });
        // The outcome is kept and checked further down, because leaving at this point would keep
        // the handler installed for the tests that follow.
        const bool finished = waitFor([&] { return done == 3; });
        qInstallMessageHandler(previous);
        qDeleteAll(requests);
        server->clearFaults();
        QVERIFY(finished);
        // With no messages at all the loop below would pass without having checked anything.
        QVERIFY(!messages.isEmpty());
        for (const QString &text : messages) {
            QVERIFY2(!text.contains(password), qPrintable(text));
            // The account's token is checked as well, since the search sends it in its header.
            QVERIFY2(!text.contains(token), qPrintable(text));
        }
    }

    void emptyTokenListMakesNoCall()
    {
        server->clearRequests();
        GetRepoTokensRequest request(account, {}, 3);
        // The spy has to exist before send(): with nothing to ask for, success is emitted during
        // that call, so the count is 1 without any waiting.
        QSignalSpy done(&request, &GetRepoTokensRequest::success);
        request.send();
        QCOMPARE(done.count(), 1);
        QVERIFY(server->requests().isEmpty());
    }

    void tokensInBatches()
    {
        QStringList ids{docs, secret};
        // Adds 118 well-formed ids to the two real ones, 120 in all. The number is padded to
        // twelve digits, so 7 gives "000000000007".
        for (int i = 0; i < 118; ++i)
            ids << QString("1c9b0e3f-0000-4000-8000-%1").arg(i, 12, 10, QChar('0'));
        server->clearRequests();
        GetRepoTokensRequest request(account, ids, 3);
        QSignalSpy done(&request, &GetRepoTokensRequest::success);
        request.send();
        QVERIFY(done.wait(15000));
        // Counts the ids in each logged request by its commas. 120 ids make batches of 50, 50 and
        // 20, and the comparison also fixes the order in which they reached the server.
        QList<int> sizes;
        for (const QJsonObject &sent : server->requestsTo("/api2/repo-tokens/"))
            sizes << int(sent["query"]["repos"].toString().split(',').size());
        QCOMPARE(sizes, QList<int>({50, 50, 20}));
        QVERIFY(request.repoTokens().contains(docs) && request.repoTokens().contains(secret));
        // The made-up ids get no token and do not spoil their batch, so two entries are left out
        // of 120.
        QCOMPARE(request.repoTokens().size(), 2);
    }
};

ZELVORA_TEST_MAIN(TestApiRequests)
#include "tst_api_requests.moc"
