// Every request class of the cloud file browser against the stand-in
// server: what reached the server (method, path, decoded query, form or
// JSON body, token and content headers, from the server's request log) and
// what the request made of the answer; then the answers it must not take
// at face value.
#include <functional>

#include "client/api/requests-copy-move.h"
#include "client/api/requests-dirents.h"
#include "client/api/requests-links.h"
#include "client/api/requests-transfer-links.h"
#include "fb-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

// A row names what its request sends; the parts it leaves out are empty.
struct Expect {
    // The method and path are compared on every row. A path may hold {token}, which wire() fills
    // in just before comparing, since link tokens do not exist yet when the table is built.
    QString method;
    QString path;
    // Unlike form and json, the query is compared on every row, so leaving it empty asserts that
    // the request sent no query at all.
    QVariantMap query = {};
    QVariantMap form = {};   // compared when set
    // A default QJsonValue is null, and wire() takes null to mean that the row expects no JSON
    // body.
    QJsonValue json = {};    // compared when set
};

using Maker = std::function<DrovikApiRequest *(QString *result)>;

// Turns a flag into text so that a describe function can join several findings into one string,
// such as "yes" + "alice" for a lock that was found and its owner.
QString yes(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Connects a success signal to a writer of *result and hands the request back, so a row can build
// and watch it in one expression. The describe function must return non-empty text: run() waits
// for *result to become non-empty, and an empty success would look like a timeout.
template <typename R, typename Signal, typename Describe>
R *watch(R *request, QString *result, Signal signal, Describe describe)
{
    // The request is both sender and context, so the connection ends with it. The signal's
    // arguments are passed on unchanged in number, which means describe must accept as many as the
    // signal carries; a signal without arguments takes a plain function such as ok.
    QObject::connect(request, signal, request, [result, describe](auto &&...args) { *result = describe(args...); });
    return request;
}

// Marks a success whose arguments say nothing worth comparing. It is passed directly where the
// signal has no arguments and is wrapped in a lambda where it has some.
QString ok()
{
    return QStringLiteral("ok");
}

} // namespace

// Both types travel through QTest::addColumn and QFETCH, which need them known to the meta-type
// system. The macro specializes a Qt template, so it has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(Maker)
Q_DECLARE_METATYPE(Expect)

class TestFbRequests : public QObject
{
    Q_OBJECT
private:
    // Created in initTestCase and deleted in cleanupTestCase, so the server and its libraries are
    // shared by the test functions and their rows. What one row changes on the server, the next
    // row finds changed.
    FbFixture *fx = nullptr;
    // The first three are library ids, set before any table is built. The two tokens start empty
    // and are filled by the rows that create the links, for the later rows that update, query or
    // delete them.
    QString docs, other, doomed, shareToken, uploadToken;

    Account account() const { return fx->account; }
    QString base() const { return fx->server.url.toString(); }

    // The result text of a request, followed by "failed <status>" on failure.
    QString run(DrovikApiRequest *request, QString *result)
    {
        // Collects the status of a failure. It is kept apart from *result because a request can
        // report both ways: the row "listing refused" ends as "listing 401" from its own signal
        // followed by "failed 401" from here.
        QString error;
        connect(request, &DrovikApiRequest::failed, request,
                [&error](const ApiError &e) { error = "failed " + QString::number(e.httpErrorCode()); });
        // Sent after both outcomes are connected, so that neither can be missed.
        request->send();
        // Ends at the first sign of either outcome. The caller must pass an empty *result, or the
        // wait would be over before the answer came.
        const bool done = waitFor([&] { return !result->isEmpty() || !error.isEmpty(); });
        // run() takes over the request. Deletion is left to the event loop, so it does not happen
        // beneath a signal handler that may still be on the stack.
        request->deleteLater();
        return done ? *result + error : QString("timeout");
    }

private slots:
    // Each file here serves particular rows of wire_data(): a.txt is renamed, m.txt moved away,
    // c.txt locked, starred and deleted, b1.txt and b2.txt copied to /sub and then moved to /z. A
    // new row that consumes a file should bring its own.
    void initTestCase()
    {
        fx = new FbFixture;
        docs = fx->newLibrary("Docs");
        other = fx->newLibrary("Other");
        doomed = fx->newLibrary("Doomed");
        fx->putText(docs, "/notes.txt", "hello");
        // The name holds the characters %41 literally. Percent-decoding it once too often would
        // give /reportA.pdf, which is another name, so the rows using it show that the path is
        // escaped on the way out and decoded exactly once.
        fx->putText(docs, "/report%41.pdf", "literal percent");
        fx->putText(docs, "/a.txt", "a");
        fx->putText(docs, "/m.txt", "m");
        fx->putText(docs, "/c.txt", "c");
        fx->putText(docs, "/b1.txt", "b");
        fx->putText(docs, "/b2.txt", "b");
        fx->putText(docs, "/sub/inner.txt", "inner");
        fx->putText(docs, "/z/1.txt", "1");
        fx->putText(docs, "/z/2.txt", "2");
        // Locked through the server's admin interface and not through LockFileRequest, so the row
        // "lock holder" does not depend on the locking request working.
        fx->server.admin("POST", "libraries/" + docs + "/lock", {{"path", "notes.txt"}, {"email", kUser}});
    }
    void cleanupTestCase() { delete fx; }

    // Qt Test builds the whole table before the first row runs. Library ids can therefore be put
    // into the expectations here, while link tokens have to be read inside the makers, when the
    // row runs. The rows run in order and build on one another, so moving one or running it alone
    // can change its outcome.
    void wire_data()
    {
        // The request is stored as a function and made when its row runs. Were it built here, it
        // would be created with the tokens still empty.
        QTest::addColumn<Maker>("make");
        QTest::addColumn<Expect>("expect");
        QTest::addColumn<QString>("expected");
        const QString repo = "/api2/repos/" + docs + "/";
        const QString repo21 = "/api/v2.1/repos/" + docs + "/";
        // Gives the braced lists in the rows their target types, so that an Expect can be written
        // in place.
        auto row = [](const char *name, Maker make, Expect expect, const QString &result) {
            QTest::newRow(name) << make << expect << result;
        };
        // The JSON body expected of the row "copy within a library". The names stand in an array,
        // so their order counts in the comparison.
        const QJsonObject batch{{"src_repo_id", docs}, {"src_parent_dir", "/"},
                                {"src_dirents", QJsonArray{"b1.txt", "b2.txt"}}, {"dst_repo_id", docs},
                                {"dst_parent_dir", "/sub"}};

        // Has to come before the copy into /sub: at this point inner.txt is the folder's one
        // entry, so first() is certain to be it. The expected text reads as not read-only, the
        // name, and the library id handed back.
        row("list a folder", [this](QString *r) {
            return watch(new GetDirentsRequest(account(), docs, "/sub"), r, &GetDirentsRequest::success,
                         [this](bool ro, const QList<DrovDirent> &d, const QString &id) {
                             return yes(ro) + d.first().name + yes(id == docs);
                         });
        }, {"GET", repo + "dir/", {{"p", "/sub"}}}, "noinner.txtyes");
        // The server log holds the decoded query, so /report%41.pdf there means that the percent
        // sign itself was escaped on the wire.
        row("download link of a name holding %41", [this](QString *r) {
            auto *q = new GetFileDownloadLinkRequest(account(), docs, "/report%41.pdf");
            return watch(q, r, &TransferLinkRequest::success, [this, q](const QString &url) {
                // The signal carries the link alone; the file id is read from the request, which
                // must have stored it before emitting success. An id of 40 characters is expected.
                return yes(url.startsWith(base() + "/files/")) + yes(q->fileId().size() == 40);
            });
        }, {"GET", repo + "file/", {{"p", "/report%41.pdf"}}}, "yesyes");
        // The path goes in the query and the operation in the form, a split that the rename rows
        // share. The flag create_parents is sent as the text false and is not left out.
        row("create a folder", [this](QString *r) {
            return watch(new CreateDirectoryRequest(account(), docs, "/new"), r, &CreateDirectoryRequest::success,
                         [](const QString &) { return ok(); });
        }, {"POST", repo + "dir/", {{"p", "/new"}}, {{"operation", "mkdir"}, {"create_parents", "false"}}}, "ok");
        // The last argument picks the address: true sends the rename to file/, false in the next
        // row to dir/. The new name is a bare name, not a path.
        row("rename a file", [this](QString *r) {
            return watch(new RenameDirentRequest(account(), docs, "/a.txt", "a2.txt", true), r,
                         &RenameDirentRequest::success, [](const QString &) { return ok(); });
        }, {"POST", repo + "file/", {{"p", "/a.txt"}}, {{"operation", "rename"}, {"newname", "a2.txt"}}}, "ok");
        // Renames the folder that the row "create a folder" made, so that row must have run first.
        row("rename a folder", [this](QString *r) {
            return watch(new RenameDirentRequest(account(), docs, "/new", "new2", false), r,
                         &RenameDirentRequest::success, [](const QString &) { return ok(); });
        }, {"POST", repo + "dir/", {{"p", "/new"}}, {{"operation", "rename"}, {"newname", "new2"}}}, "ok");
        // With the last argument true the library itself is renamed: the request goes to the
        // library's own address, the operation moves into the query, the field is called
        // repo_name, and the path / is not sent.
        row("rename a library", [this](QString *r) {
            return watch(new RenameDirentRequest(account(), other, "/", "Other2", false, true), r,
                         &RenameDirentRequest::success, [](const QString &) { return ok(); });
        }, {"POST", "/api2/repos/" + other + "/", {{"op", "rename"}}, {{"repo_name", "Other2"}}}, "ok");
        // The missing slash is added to what is sent, while path() still gives back what the
        // caller passed: p is /c.txt on the wire and c.txt in the result.
        row("lock a file given without /", [this](QString *r) {
            auto *q = new LockFileRequest(account(), docs, "c.txt", true);
            return watch(q, r, &LockFileRequest::success, [q](const QString &) { return q->path(); });
        }, {"PUT", repo + "file/", {}, {{"p", "/c.txt"}, {"operation", "lock"}}}, "c.txt");
        row("file detail", [this](QString *r) {
            return watch(new GetFileDetailRequest(account(), docs, "/notes.txt"), r, &GetFileDetailRequest::success,
                         [](const QString &type) { return type; });
        }, {"GET", repo + "file/detail/", {{"p", "/notes.txt"}}}, "file");
        // The lock is looked up in the listing of the parent folder, so for /notes.txt the request
        // asks for dir/ with p set to / and then picks the entry by its name.
        row("lock holder", [this](QString *r) {
            return watch(new GetFileLockInfoRequest(account(), docs, "/notes.txt"), r,
                         &GetFileLockInfoRequest::success,
                         [](bool found, const QString &owner) { return yes(found) + owner; });
        }, {"GET", repo + "dir/", {{"p", "/"}}}, "yesalice");
        // The last argument chooses between two kinds of link: true asks upload-link/ and gets an
        // address under /upload-api/, false in the next row asks update-link/ and gets one under
        // /update-api/.
        row("upload link", [this](QString *r) {
            return watch(new GetFileUploadLinkRequest(account(), docs, "/sub", true), r,
                         &TransferLinkRequest::success, [this](const QString &url) {
                             return yes(url.startsWith(base() + "/upload-api/"));
                         });
        }, {"GET", repo + "upload-link/", {{"p", "/sub"}}}, "yes");
        row("update link", [this](QString *r) {
            return watch(new GetFileUploadLinkRequest(account(), docs, "/sub", false), r,
                         &TransferLinkRequest::success, [this](const QString &url) {
                             return yes(url.startsWith(base() + "/update-api/"));
                         });
        }, {"GET", repo + "update-link/", {{"p", "/sub"}}}, "yes");
        // The folder is passed as sub and must arrive as /sub. No x.bin has been uploaded, so the
        // count is 0, while yes tells that the server offers to resume; the row "no Accept-Ranges:
        // no resume" covers the other case.
        row("uploaded bytes", [this](QString *r) {
            return watch(new GetFileUploadedBytesRequest(account(), docs, "sub", "x.bin"), r,
                         &GetFileUploadedBytesRequest::success,
                         [](bool chunked, quint64 bytes) { return yes(chunked) + QString::number(bytes); });
        }, {"GET", repo21 + "file-uploaded-bytes/", {{"parent_dir", "/sub"}, {"file_name", "x.bin"}}}, "yes0");
        row("star", [this](QString *r) {
            return watch(new StarFileRequest(account(), docs, "/c.txt"), r, &StarFileRequest::success, ok);
        }, {"POST", "/api2/starredfiles/", {}, {{"repo_id", docs}, {"p", "/c.txt"}}}, "ok");
        // Unstarring sends the same two values as starring, but in the query, because this DELETE
        // carries no body.
        row("unstar", [this](QString *r) {
            return watch(new UnstarFileRequest(account(), docs, "/c.txt"), r, &UnstarFileRequest::success, ok);
        }, {"DELETE", "/api2/starredfiles/", {{"repo_id", docs}, {"p", "/c.txt"}}}, "ok");
        // The source is named by the address and the query, the target by the form. Afterwards
        // m.txt lies in the other library and is gone from this one.
        row("move one file", [this](QString *r) {
            return watch(new MoveFileRequest(account(), docs, "/m.txt", other, "/"), r, &MoveFileRequest::success,
                         ok);
        }, {"POST", repo + "file/", {{"p", "/m.txt"}}, {{"operation", "move"}, {"dst_repo", other}, {"dst_dir", "/"}}},
            "ok");
        // The success signal belongs to the base class shared with the move request and passes the
        // target library's id. The files stay in /, where the next row needs them.
        row("copy within a library", [this](QString *r) {
            return watch(new CopyMultipleFilesRequest(account(), docs, "/", {"b1.txt", "b2.txt"}, docs, "/sub"), r,
                         &CopyMoveMultipleFilesRequest::success, [](const QString &dst) { return dst.left(8); });
        }, {"POST", "/api/v2.1/repos/sync-batch-copy-item/", {}, {}, batch}, docs.left(8));
        // Takes b1.txt and b2.txt out of / and into /z, where the row "move to a library" later
        // finds b1.txt. The getters are read from inside the success handler, while the request is
        // still alive.
        row("move within a library", [this](QString *r) {
            auto *q = new MoveMultipleFilesRequest(account(), docs, "/", {"b1.txt", "b2.txt"}, docs, "/z");
            return watch(q, r, &CopyMoveMultipleFilesRequest::success,
                         [q](const QString &dst) { return yes(dst == q->repoId()) + q->srcDirPath(); });
        }, {"POST", "/api/v2.1/repos/sync-batch-move-item/", {}, {},
            QJsonObject{{"src_repo_id", docs}, {"src_parent_dir", "/"}, {"src_dirents", QJsonArray{"b1.txt", "b2.txt"}},
                        {"dst_repo_id", docs}, {"dst_parent_dir", "/z"}}}, "yes/");
        // The names are given as 2.txt, 1.txt and must go out as 1.txt, 2.txt. Arrays compare in
        // order, so unsorted names would fail the row. Success here means that the server took the
        // job on and returned a task id, not that the copy is finished.
        row("copy to a library, names in order", [this](QString *r) {
            return watch(new AsyncCopyMultipleItemsRequest(account(), docs, "/z", {{"2.txt", 0}, {"1.txt", 0}}, other,
                                                           "/"),
                         r, &AsyncTaskRequest::success, [](const QString &task) { return yes(!task.isEmpty()); });
        }, {"POST", "/api/v2.1/repos/async-batch-copy-item/", {}, {},
            QJsonObject{{"src_repo_id", docs}, {"src_parent_dir", "/z"}, {"src_dirents", QJsonArray{"1.txt", "2.txt"}},
                        {"dst_repo_id", other}, {"dst_parent_dir", "/"}}}, "yes");
        // Needs b1.txt in /z, put there by "move within a library".
        row("move to a library", [this](QString *r) {
            return watch(new AsyncMoveMultipleItemsRequest(account(), docs, "/z", {{"b1.txt", 0}}, other, "/"), r,
                         &AsyncTaskRequest::success, [](const QString &task) { return yes(!task.isEmpty()); });
        }, {"POST", "/api/v2.1/repos/async-batch-move-item/", {}, {},
            QJsonObject{{"src_repo_id", docs}, {"src_parent_dir", "/z"}, {"src_dirents", QJsonArray{"b1.txt"}},
                        {"dst_repo_id", other}, {"dst_parent_dir", "/"}}}, "yes");
        // A single entry goes as form fields, unlike the batch requests with their JSON bodies,
        // and names its kind in dirent_type.
        row("one entry as a task", [this](QString *r) {
            return watch(new AsyncCopyAndMoveOneItemRequest(account(), docs, "/", "sub", other, "/", "copy", "DIR"), r,
                         &AsyncTaskRequest::success, [](const QString &task) { return yes(!task.isEmpty()); });
        }, {"POST", "/api/v2.1/copy-move-task/", {}, {{"src_repo_id", docs}, {"src_parent_dir", "/"},
            {"src_dirent_name", "sub"}, {"dst_repo_id", other}, {"dst_parent_dir", "/"}, {"operation", "copy"},
            {"dirent_type", "DIR"}}}, "yes");
        // Comes before the link is created, so an empty list is the right answer, and it must
        // arrive as a success with no entries.
        row("share links of a name holding %41", [this](QString *r) {
            return watch(new GetSharedLinkRequest(account(), docs, "/report%41.pdf"), r,
                         &GetSharedLinkRequest::success,
                         [](const QVector<GetSharedLinkRequest::ShareLinkInfo> &i) { return QString::number(i.size()); });
        }, {"GET", "/api/v2.1/share-links/", {{"repo_id", docs}, {"path", "/report%41.pdf"}}}, "0");
        // The permissions are one form field holding JSON text, compared as a string, so key order
        // and the absence of spaces count. The flags true, true, false stand for edit, download
        // and upload. The empty expiry is left out of the form altogether.
        row("create a share link", [this](QString *r) {
            return watch(new CreateSharedLinkRequest(account(), docs, "/report%41.pdf", "password1", "", true, true,
                                                     false),
                         r, &CreateSharedLinkRequest::success, [this](const QString &url, const QString &token) {
                             // Kept for the update and delete rows, whose makers read it when they
                             // run, and for wire(), which puts it into their expected paths.
                             shareToken = token;
                             return yes(url.startsWith(base()));
                         });
        }, {"POST", "/api/v2.1/share-links/", {}, {{"repo_id", docs}, {"path", "/report%41.pdf"},
            {"password", "password1"}, {"permissions", R"({"can_edit":true,"can_download":true,"can_upload":false})"}}},
            "yes");
        // The flags change to false, true, true, which shows that edit and upload are not swapped
        // on the way into the permissions text.
        row("update a share link", [this](QString *r) {
            return watch(new UpdateSharedLinkRequest(account(), shareToken, false, true, true), r,
                         &UpdateSharedLinkRequest::success, ok);
        }, {"PUT", "/api/v2.1/share-links/{token}/", {},
            {{"permissions", R"({"can_edit":false,"can_download":true,"can_upload":true})"}}}, "ok");
        row("delete a share link", [this](QString *r) {
            return watch(new DeleteSharedLinkRequest(account(), shareToken), r, &DeleteSharedLinkRequest::success, ok);
        }, {"DELETE", "/api/v2.1/share-links/{token}/"}, "ok");
        // Success gives two links, the server's and a local one. In the local one the whole path
        // is escaped, slashes too: /a b.txt becomes %2Fa%20b.txt, so it remains a single query
        // value.
        row("smart link", [this](QString *r) {
            return watch(new GetSmartLinkRequest(account(), docs, "/a b.txt", false), r, &GetSmartLinkRequest::success,
                         [this](const QString &smart, const QString &local) {
                             return yes(smart.startsWith(base())) + "|" + local;
                         });
        }, {"GET", "/api/v2.1/smart-link/", {{"repo_id", docs}, {"path", "/a b.txt"}, {"is_dir", "false"}}},
            "yes|drovik://openfile?repo_id=" + docs + "&path=%2Fa%20b.txt");
        // Despite its name this request is a POST and leaves a link behind for /sub. The link
        // created next is for /z, so the two do not mix in the later count.
        row("upload link of a folder", [this](QString *r) {
            return watch(new GetUploadLinkRequest(account(), docs, "/sub"), r, &GetUploadLinkRequest::success,
                         [this](const QString &link) { return yes(link.startsWith(base())); });
        }, {"POST", "/api/v2.1/upload-links/", {}, {{"repo_id", docs}, {"path", "/sub"}}}, "yes");
        row("create an upload link", [this](QString *r) {
            return watch(new CreateUploadLinkRequest(account(), docs, "/z", "password2", ""), r,
                         &CreateUploadLinkRequest::success, [this](const QString &, const QString &token) {
                             uploadToken = token;
                             return yes(!token.isEmpty());
                         });
        }, {"POST", "/api/v2.1/upload-links/", {}, {{"repo_id", docs}, {"path", "/z"}, {"password", "password2"}}},
            "yes");
        // A link for /sub exists by now as well, so the count of 1 shows that links of other paths
        // are not in the answer. The token proves that the one entry is the link just created.
        row("upload links of a path", [this](QString *r) {
            return watch(new GetUploadLinkRequest2(account(), docs, "/z"), r, &GetUploadLinkRequest2::success,
                         [this](const QVector<GetUploadLinkRequest2::UploadLinkInfo> &i) {
                             return QString::number(i.size()) + yes(i.first().token == uploadToken);
                         });
        }, {"GET", "/api/v2.1/upload-links/", {{"repo_id", docs}, {"path", "/z"}}}, "1yes");
        row("delete an upload link", [this](QString *r) {
            return watch(new DeleteUploadLinkRequest(account(), uploadToken), r, &DeleteUploadLinkRequest::success, ok);
        }, {"DELETE", "/api/v2.1/upload-links/{token}/"}, "ok");
        // Comes after the lock, star and unstar rows, which need c.txt to exist.
        row("delete one file", [this](QString *r) {
            return watch(new RemoveDirentRequest(account(), docs, "/c.txt"), r, &RemoveDirentRequest::success,
                         [](const QString &) { return ok(); });
        }, {"DELETE", repo21 + "file/", {{"p", "/c.txt"}}}, "ok");
        // A DELETE that does carry a JSON body. Copying 1.txt and 2.txt to the other library left
        // them in /z, so they are still there to delete.
        row("delete several entries", [this](QString *r) {
            return watch(new RemoveDirentsRequest(account(), docs, "/z", {"1.txt", "2.txt"}), r,
                         &RemoveDirentsRequest::success, [](const QString &) { return ok(); });
        }, {"DELETE", "/api/v2.1/repos/batch-delete-item/", {}, {},
            QJsonObject{{"repo_id", docs}, {"parent_dir", "/z"}, {"dirents", QJsonArray{"1.txt", "2.txt"}}}}, "ok");
        // Uses a library of its own, so that removing it takes nothing from other rows.
        row("delete a library", [this](QString *r) {
            return watch(new RemoveRepoRequest(account(), doomed), r, &RemoveRepoRequest::success,
                         [](const QString &) { return ok(); });
        }, {"DELETE", "/api/v2.1/repos/" + doomed + "/"}, "ok");
    }
    void wire()
    {
        QFETCH(Maker, make);
        QFETCH(Expect, expect);
        QFETCH(QString, expected);
        // The server's log runs on across rows; emptied here, it holds just what this row sends.
        fx->server.clearRequests();
        QString result;
        // The outcome is checked before the log, since the log is complete only once the answer
        // has come.
        QCOMPARE(run(make(&result), &result), expected);

        const QList<QJsonObject> log = fx->server.requests();
        // Exactly one request: a repeat or an extra lookup would fail the row even if the result
        // were right.
        QCOMPARE(log.size(), 1);
        const QJsonObject sent = log.first();
        const QJsonObject headers = sent["headers"].toObject();
        QString path = expect.path;
        // Expected paths were written before any link existed, so the placeholder is filled here.
        // A path with upload-links takes the upload token, another takes the share token, and
        // paths without {token} are left as they are.
        path.replace("{token}", shareToken.isEmpty() || expect.path.contains("upload-links") ? uploadToken : shareToken);
        QCOMPARE(sent["method"].toString(), expect.method);
        QCOMPARE(sent["path"].toString(), path);
        QCOMPARE(sent["query"].toObject().toVariantMap(), expect.query);
        QCOMPARE(headers["Authorization"].toString(), "Token " + fx->token);
        QCOMPARE(headers["X-Drovik-Client-Version"].toString(), QString("2.9.2"));
        if (!expect.form.isEmpty()) {
            QCOMPARE(headers["Content-Type"].toString(), QString("application/x-www-form-urlencoded"));
            QCOMPARE(sent["form"].toObject().toVariantMap(), expect.form);
        }
        if (!expect.json.isNull()) {
            QCOMPARE(headers["Content-Type"].toString(), QString("application/json"));
            QCOMPARE(headers["Accept"].toString(), QString("application/json"));
            QCOMPARE(sent["json"], expect.json);
        }
        // A GET or DELETE with neither form nor JSON must not claim a content type. A DELETE with
        // a JSON body is let out by the json condition.
        if (expect.form.isEmpty() && expect.json.isNull() && expect.method != "POST" && expect.method != "PUT")
            QVERIFY(!headers.contains("Content-Type"));
    }

    // Answers a request must not take at face value, made by fault rules.
    void answers_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<QJsonObject>("fault");
        QTest::addColumn<QString>("expected");
        // The paths of fault rules are patterns; [^/]+ stands for any library id.
        const QString dir = "/api2/repos/[^/]+/dir/";
        // The shortest valid object id for these rows is also the full length, 40 characters; the
        // row with 39 shows that one less is refused.
        const QString oid(40, 'a');
        // Appends listing failures to the result, since listingFailed and failed may both fire for
        // one request. The successful case gives the read-only flag and then the names joined by
        // commas.
        auto listing = [this](QString *r) {
            auto *q = new GetDirentsRequest(account(), docs, "/");
            connect(q, &GetDirentsRequest::listingFailed, q,
                    [r](const ApiError &e, const QString &) { *r += "listing " + QString::number(e.httpErrorCode()); });
            return watch(q, r, &GetDirentsRequest::success, [](bool ro, const QList<DrovDirent> &d, const QString &) {
                QStringList names;
                for (const DrovDirent &e : d)
                    names << e.name;
                return yes(ro) + names.join(',');
            });
        };
        auto row = [](const char *name, Maker make, QJsonObject fault, const QString &expected) {
            QTest::newRow(name) << make << fault << expected;
        };
        // Builds a rule that answers with status 200, so what the row tests is the request's own
        // judgement of the body and headers. The times entry limits the rule to one request.
        auto reply = [](const QString &path, const QString &body, const QJsonObject &headers = {}) {
            return QJsonObject{{"path", path}, {"status", 200}, {"body", body}, {"headers", headers}, {"times", 1}};
        };
        // A listing without its id is rejected even though status and body are fine, and the
        // request reports 500 itself.
        row("listing without oid", listing, reply(dir, "[]"), "listing 500");
        row("listing with a 39-character oid", listing, reply(dir, "[]", {{"oid", QString(39, 'a')}}), "listing 500");
        // Of four entries one survives: "..", a name with slashes and the empty name are dropped,
        // since joined to a path they would lead elsewhere than to an entry of this folder. The
        // rest of the listing is kept, and dir_perm r makes it read-only.
        row("read-only listing; names that are no names dropped", listing,
            reply(dir, R"([{"name":".."},{"name":"a/../../x"},{"name":"ok.txt","type":"file"},{"name":""}])",
                  {{"oid", oid}, {"dir_perm", "r"}}),
            "yesok.txt");
        // An HTTP error is reported through both signals, unlike the malformed listings above,
        // which give listingFailed alone.
        row("listing refused", listing, {{"path", dir}, {"status", 401}, {"times", 1}}, "listing 401failed 401");
        // Half a megabyte arrives in many pieces, all of which reach the parse.
        QJsonArray many;
        QStringList manyNames;
        for (int i = 0; i < 3000; ++i) {
            // Numbers are padded to four digits, such as file-0007.txt, so names have equal
            // length. With the 120-character modifier each entry takes about 178 bytes, some
            // 534000 for the 3000 entries.
            manyNames << QString("file-%1.txt").arg(i, 4, 10, QChar('0'));
            many.append(QJsonObject{{"name", manyNames.last()}, {"type", "file"}, {"modifier_name", QString(120, 'm')}});
        }
        row("large listing", listing,
            reply(dir, QString::fromUtf8(QJsonDocument(many).toJson(QJsonDocument::Compact)), {{"oid", oid}}),
            "no" + manyNames.join(','));
        auto link = [this](QString *r) {
            return watch(new GetFileDownloadLinkRequest(account(), docs, "/notes.txt"), r,
                         &TransferLinkRequest::success, [](const QString &url) { return url; });
        };
        // The closing $ keeps the rule to file/ itself, so that it does not match file/detail/.
        const QString file = "/api2/repos/[^/]+/file/$";
        // Empty, unparsable and non-web links each become a failure with 500, although the server
        // answered 200. No link is passed on through success.
        row("empty link", link, reply(file, "\"\""), "failed 500");
        row("link that is no URL", link, reply(file, "\"::\""), "failed 500");
        row("local file link", link, reply(file, "\"file:///etc/passwd\""), "failed 500");
        // The body is a JSON string, in which \/ stands for a plain slash; cutting off the quotes
        // alone would leave the backslashes in the link.
        row("link with escapes", link, reply(file, R"("http:\/\/127.0.0.1:1\/files\/t\/a")"),
            "http://127.0.0.1:1/files/t/a");
        auto bytes = [this](QString *r) {
            return watch(new GetFileUploadedBytesRequest(account(), docs, "/", "x"), r,
                         &GetFileUploadedBytesRequest::success,
                         [](bool chunked, quint64 n) { return yes(chunked) + QString::number(n); });
        };
        // Without the header the count of 5 in the body is dropped too, so the caller gets 0 and
        // starts from the beginning.
        row("no Accept-Ranges: no resume", bytes, reply("file-uploaded-bytes", R"({"uploadedBytes": 5})"), "no0");
        // The empty fault means that the server answers normally. The entry exists but is not
        // locked: found is false, the owner is empty, and that is a success.
        row("unlocked entry", [this](QString *r) {
            return watch(new GetFileLockInfoRequest(account(), docs, "/sub/inner.txt"), r,
                         &GetFileLockInfoRequest::success, [](bool found, const QString &o) { return yes(found) + o; });
        }, {}, "no");
        auto shares = [this](QString *r) {
            return watch(new GetSharedLinkRequest(account(), docs, "/"), r, &GetSharedLinkRequest::success,
                         [](const QVector<GetSharedLinkRequest::ShareLinkInfo> &i) {
                             QString out = QString::number(i.size());
                             for (const auto &info : i)
                                 out += yes(info.can_edit) + yes(info.can_download) + info.token;
                             return out;
                         });
        };
        // The number 1 is not accepted as true, so can_edit reads no, while the real true of
        // can_download reads yes. The expected text is the count 1, no, yes and the token t.
        row("share link permissions must be true", shares,
            reply("share-links", R"([{"token":"t","permissions":{"can_edit":1,"can_download":true}}])"), "1noyest");
        // A lone object where a list belongs counts as no links, not as one link and not as a
        // failure.
        row("share links as an object", shares, reply("share-links", R"({"token":"t"})"), "0");
        row("empty delete reply", [this](QString *r) {
            return watch(new DeleteSharedLinkRequest(account(), "t"), r, &DeleteSharedLinkRequest::success, ok);
        }, {{"path", "share-links/t/"}, {"status", 200}, {"body", ""}, {"times", 1}}, "failed 500");
        // Three outcomes are told apart: pending while the task runs, success when it is done, and
        // failed, which run() adds.
        auto progress = [this](QString *r) {
            auto *q = new QueryAsyncOperationProgress(account(), "t");
            connect(q, &QueryAsyncOperationProgress::pending, q, [r] { *r = "pending"; });
            return watch(q, r, &QueryAsyncOperationProgress::success, [] { return QString("done"); });
        };
        const QString query = "query-copy-move-progress";
        // Success is looked at before failure, so an answer that claims both counts as done.
        row("done and failed is done", progress, reply(query, R"({"successful":true,"failed":true})"), "done");
        // Neither flag is set here, so the task is taken to be still running and may be asked
        // about again.
        row("successful 0 is running", progress, reply(query, R"({"successful":0})"), "pending");
        row("failed task", progress, reply(query, R"({"failed":1})"), "failed 500");
        // Without a task id there would be nothing to ask progress for, so the empty object is a
        // failure.
        row("task without id", [this](QString *r) {
            return watch(new AsyncCopyAndMoveOneItemRequest(account(), docs, "/", "x", other, "/", "copy", "FILE"), r,
                         &AsyncTaskRequest::success, [](const QString &id) { return id; });
        }, reply("copy-move-task", "{}"), "failed 500");
    }
    void answers()
    {
        QFETCH(Maker, make);
        QFETCH(QJsonObject, fault);
        // An empty object marks a row that wants the server's own answer.
        if (!fault.isEmpty())
            fx->server.addFault(fault);
        QString result;
        const QString got = run(make(&result), &result);
        // Cleared before the comparison, because a failing QTEST returns at once and an unused
        // rule would then spoil the next row.
        fx->server.clearFaults();
        QTEST(got, "expected");
    }

    void shareLinkFailureKeepsTheServersReason()
    {
        fx->server.addFault({{"path", "share-links"}, {"status", 400}, {"body", R"({"error_msg":"Too short"})"},
                             {"times", 1}});
        // The argument "7" is the expiry in days, which the request turns into a date before
        // sending, as checked below.
        auto *request = new CreateSharedLinkRequest(account(), docs, "/", "x", "7", false, true, false);
        QString seen;
        // Not done through run(), which keeps the status alone; the server's text has to be read
        // from the request while it is alive.
        connect(request, &DrovikApiRequest::failed, request, [&seen, request](const ApiError &e) {
            seen = QString::number(e.httpErrorCode()) + request->errorMsg();
        });
        request->send();
        QVERIFY(waitFor([&] { return !seen.isEmpty(); }));
        request->deleteLater();
        QCOMPARE(seen, QString("400Too short"));
        // The expiry went out as a date seven days ahead with the offset.
        const QString expiry = fx->server.requests().last()["form"].toObject()["expiration_time"].toString();
        const QDateTime when = QDateTime::fromString(expiry, Qt::ISODate);
        QVERIFY(when.isValid());
        // Calendar days are counted, so a midnight passing between sending and checking, or a
        // change of offset, can shift the result by one.
        QVERIFY(qAbs(QDateTime::currentDateTime().daysTo(when) - 7) <= 1);
        // A date without an offset would parse as local time and pass the checks above, so the
        // ending is tested separately: Z or a form like +02:00.
        QVERIFY(expiry.endsWith('Z') || expiry.contains(QRegularExpression("[+-]\\d\\d:\\d\\d$")));
    }
};

ZELVORA_TEST_MAIN(TestFbRequests)
#include "tst_fb_requests.moc"
