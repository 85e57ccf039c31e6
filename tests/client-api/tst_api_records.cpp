// The value records of the server API and how they read the server's JSON:
// accounts and server information, libraries, events, commit changes,
// starred items, download information, and the texts of activities.
#include <QTest>

#include <jansson.h>

#include "client/api/account.h"
#include "client/api/activity-records.h"
#include "client/api/activity-texts.h"
#include "client/api/api-error.h"
#include "client/api/api-log.h"
#include "client/api/requests-activities.h"
#include "client/api/requests-repos.h"
#include "client/api/server-repo.h"
#include "client/utils/brand.h"
#include "client/utils/json-utils.h"
#include "tests/support/qt-test-main.h"

namespace {

// Owns the parsed text for the length of a test.
struct Json {
    // JSON_DECODE_ANY also admits a text whose top level is no object or array. Malformed text
    // leaves value null, and the null error argument drops the parser's message.
    explicit Json(const char *text) : value(json_loads(text, JSON_DECODE_ANY, nullptr)) {}
    // Gives back the one reference json_loads() returned; json_decref() accepts null. Records read
    // from value have to be built while this object lives, and it must not be copied, since both
    // copies would release the same reference.
    ~Json() { json_decref(value); }
    json_t *value;
};

} // namespace

class TestApiRecords : public QObject
{
    Q_OBJECT
private slots:
    void versions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QString>("version");
        // A part that is no number counts as 0, so "9.0.x" becomes 9.0.0.
        QTest::newRow("three parts") << "9.0.x" << true << "9.0.0";
        // Parts after the third are dropped.
        QTest::newRow("more parts") << "10.0.1.5" << true << "10.0.1";
        QTest::newRow("two parts") << "9.0" << false << "1.2.3";
        QTest::newRow("empty") << "" << false << "1.2.3";
    }
    void versions()
    {
        QFETCH(QString, text);
        ServerInfo info;
        // A known version is put in first, so the refused rows can show that a failed parse leaves
        // the old value in place and does not reset it.
        info.parseVersionFromString(QStringLiteral("1.2.3"));
        QFETCH(bool, parsed);
        QCOMPARE(info.parseVersionFromString(text), parsed);
        QFETCH(QString, version);
        QCOMPARE(info.getVersionString(), version);
    }

    void versionComparison()
    {
        Account account;
        // Each call overwrites the version of the one account and compares it with 7.0.0.
        const auto at = [&](const char *version) {
            account.serverInfo.parseVersionFromString(QString::fromLatin1(version));
            return account.isAtLeastVersion(7, 0, 0);
        };
        QVERIFY(at("7.0.0"));
        QVERIFY(at("8.1.3"));
        QVERIFY(!at("6.1023.1023"));
        // One major step is worth 1024 minor steps: 6 * 1024 + 1024 = 7168, the same as 7 * 1024.
        // The line before, 6.1023.1023, stays just below that.
        QVERIFY(at("6.1024.0")); // the minor number carries into the major part
        QVERIFY(!Account().isAtLeastVersion(0, 0, 1));
    }

    void featuresAndEquality()
    {
        ServerInfo info;
        // Empty and unknown names are skipped without disturbing the known ones around them.
        info.parseFeatureFromStrings({"drovik-pro", "", "unknown", "client-sso-via-local-browser"});
        QVERIFY(info.proEdition && info.clientSSOViaLocalBrowser && !info.fileSearch);
        // The sign-on flag is set by its name but not given back in the list, so the list is not a
        // full copy of what was parsed.
        QCOMPARE(info.getFeatureStrings(), QStringList{"drovik-pro"});
        ServerInfo other = info;
        other.clientSSOViaLocalBrowser = false;
        // The two differ in the sign-on flag alone and still compare equal, so equality cannot be
        // used to notice a change of that flag.
        QVERIFY(info == other);
        QVERIFY(!info.parseEncryptedLibraryVersion(QStringLiteral("x")));
        QCOMPARE(info.encryptedLibraryVersion, 0);
    }

    void accountIdentity()
    {
        QVERIFY(!Account().isValid());
        QVERIFY(Account().isAutomaticLogin);
        QCOMPARE(Account().getSignature(), QString());
        const Account a(QUrl("https://s.example.org"), "u@x", "t");
        // Differs from the first account in scheme and port. That makes the accounts unequal, but
        // the signature stays the same, so a signature does not tell such accounts apart.
        const Account b(QUrl("http://s.example.org:8080"), "u@x", "t");
        QVERIFY(a != b);
        QCOMPARE(a.getSignature(), b.getSignature());
        QCOMPARE(a.getSignature().size(), 7);
        // The addresses are compared as they stand; a trailing slash is enough to make two
        // accounts differ.
        QVERIFY(Account(QUrl("https://s.example.org"), "u", "t") != Account(QUrl("https://s.example.org/"), "u", "t"));
        QCOMPARE(a.getAbsoluteUrl("/api2/repos/").toString(), QString("https://s.example.org/api2/repos/"));
        Account c = a;
        c.accountInfo.email = "e@x";
        // The login address is shown until a contact address is known, which then takes
        // precedence.
        QCOMPARE(c.displayEmail(), QString("e@x"));
        c.accountInfo.contactEmail = "c@x";
        QCOMPARE(c.displayEmail(), QString("c@x"));
    }

    void serverRepo_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fields");
        // For a group library the JSON owner is the group's name, so the person comes from
        // share_from and share_from_name, and owner_name is not used.
        QTest::newRow("group library") << QByteArray("{\"id\":\"1\",\"type\":\"grepo\",\"owner\":\"Team\",\"groupid\":7,\"share_from\":\"b@x\",\"share_from_name\":\"Bob\",\"owner_name\":\"x\",\"permission\":\"r\"}")
                                        << "1|b@x|Bob|Team|7|ro";
        // The same groupid of 7 is ignored outside a group library and reads as 0.
        QTest::newRow("own library") << QByteArray("{\"id\":\"1\",\"type\":\"repo\",\"owner\":\"a@x\",\"groupid\":7,\"owner_name\":\"Al\",\"permission\":\"rw\"}")
                                      << "1|a@x|Al||0|rw";
        // The number 1 and the string "true" both count as false. The missing permission gives a
        // writable library, and the missing texts stay empty.
        QTest::newRow("flags are JSON true only") << QByteArray("{\"encrypted\":1,\"virtual\":\"true\"}")
                                                   << "||||0|rw";
    }
    void serverRepo()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, fields);
        Json parsed(json.constData());
        const ServerRepo r = ServerRepo::fromJSON(parsed.value);
        QCOMPARE(QStringList({r.id, r.owner, r.ownerName, r.groupName, QString::number(r.groupId),
                              r.readonly ? "ro" : "rw"})
                     .join('|'),
                 fields);
        QVERIFY(!r.encrypted && !r.isVirtual);
    }

    void serverRepoLists()
    {
        Json object("{\"id\":\"x\"}");
        // An object where a list is expected gives an empty list, not an error.
        QVERIFY(ServerRepo::listFromJSON(object.value).empty());
        Json folders("[{\"repo_id\":\"a\",\"is_folder\":true},{\"repo_id\":\"b\",\"is_folder\":1},{\"is_folder\":true}]");
        const QMap<QString, bool> map = ServerRepo::listFolderInfoFromJSON(folders.value);
        QCOMPARE(map.value("a"), true);
        // The default passed here is true, so getting false proves that the entry exists and that
        // is_folder 1 was not taken as true.
        QCOMPARE(map.value("b", true), false);
        // An entry without repo_id is kept under the empty key instead of being skipped.
        QVERIFY(map.contains(QString()));

        ServerRepo r;
        r.encrypted = r.readonly = r.isFolder = true;
        // The folder icon wins over both the encrypted and the read-only state.
        QCOMPARE(r.iconPath(), QString(":/images/main-panel/folder.svg"));
        r.isFolder = false;
        r.parentRepoId = "p"; // without a parent path it is no sub-folder
        QCOMPARE(r.iconPath(), QString(":/images/main-panel/library-readonly-encrypted.svg"));
    }

    void events_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fields");
        // Without an author both names become "anonymous" and the flag is set.
        QTest::newRow("event without author")
            << 0 << QByteArray("{\"etype\":\"repo-create\",\"repo_name\":\"Docs\",\"desc\":\"x\",\"time\":5}")
            << "anonymous|anonymous|1|Created library \"Docs\"||5|0";
        // Here the author's address is known and just the display name is missing, so the nick
        // reads "anonymous" while the flag stays 0. The name field belongs to the file; one minute
        // past the epoch gives 60.
        QTest::newRow("activity without name")
            << 1
            << QByteArray("{\"author_email\":\"a@x\",\"op_type\":\"rename\",\"obj_type\":\"file\",\"name\":\"b\",\"old_name\":\"a\",\"time\":\"1970-01-01T00:01:00+00:00\"}")
            << "a@x|anonymous|0|a => b|Renamed file|60|1";
        // The description is rewritten with a closing period, and its verb becomes the operation
        // text.
        QTest::newRow("history") << 2
                                 << QByteArray("{\"email\":\"a@x\",\"name\":\"A\",\"description\":\"Modified \\\"c\\\"\",\"time\":\"1970-01-01T00:00:10Z\"}")
                                 << "a@x|A|0|Modified \"c\".|Modified|10|0";
    }
    void events()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, fields);
        // The rows hold single objects, so brackets are added to make the list that listFromJSON()
        // takes.
        Json parsed(("[" + json + "]").constData());
        QFETCH(int, kind);
        const auto list = DrovEvent::listFromJSON(parsed.value, DrovEvent::Kind(kind));
        QCOMPARE(int(list.size()), 1);
        const DrovEvent &e = list.front();
        QCOMPARE(QStringList({e.author, e.nick, QString::number(e.anonymous), e.desc, e.operationText,
                              QString::number(e.timestamp), QString::number(e.isV2)})
                     .join('|'),
                 fields);
    }

    void commitDetails()
    {
        Json parsed("{\"added_files\":[\"a\",3],\"renamed_files\":[\"o1\",\"n1\",\"o2\"],\"deleted_dirs\":[\"d\"]}");
        const CommitDetails d = CommitDetails::fromJSON(parsed.value);
        // The number 3 becomes an empty name and is not dropped, so the list keeps its length.
        QCOMPARE(d.added_files, QStringList({"a", ""}));
        QCOMPARE(d.deleted_dirs, QStringList{"d"});
        // Renames arrive as a flat list of old and new names. Three entries give the pairs (o1,
        // n1) and (o2, empty); the odd one at the end is kept.
        QCOMPARE(d.renamed_files.size(), 2);
        QCOMPARE(d.renamed_files[1], qMakePair(QString("o2"), QString()));
        QVERIFY(d.modified_files.isEmpty());
    }

    void starredItems()
    {
        Json v1("[{\"repo\":\"r1\",\"path\":\"/a/b.txt\",\"size\":3,\"mtime\":9}]");
        const auto one = StarredItem::listFromJSON(v1.value, false);
        QCOMPARE(one.front().repoId, QString("r1"));
        QCOMPARE(one.front().name(), QString("b.txt"));
        Json v2("[{\"path\":\"/\",\"is_dir\":true,\"obj_name\":\"Lib\"},{\"path\":\"/d\",\"is_dir\":true},{\"path\":\"/f\"}]");
        const auto two = StarredItem::listFromJSON(v2.value, true);
        // The type follows from path and is_dir: a folder at "/" is the library itself, a folder
        // elsewhere a folder, and a missing is_dir means a file.
        QCOMPARE(QList<int>({two[0].type, two[1].type, two[2].type}),
                 QList<int>({StarredItem::REPO, StarredItem::DIR, StarredItem::FILE}));
        // The path "/" has no last part to serve as a name, so obj_name supplies it.
        QCOMPARE(two[0].name(), QString("Lib"));
    }

    void downloadInfo()
    {
        // The timestamp of 0 must not show up in more_info, and the missing encryption version
        // falls back to 1.
        QVariantMap dict{{"repo_id", "r"}, {"repo_creation_timestamp", 0}, {"pwd_hash", "h"}};
        const RepoDownloadInfo info =
            RepoDownloadInfo::fromDict(dict, QUrl("https://s.example.org/sub/api2/repos/r/download-info/"), true, "Al");
        QCOMPARE(info.enc_version, 1);
        QVERIFY(info.readonly);
        // The text is compared as a whole, so the order of keys and the spacing count. The server
        // address is cut back to its root: "/sub/api2/..." becomes "/".
        const QString expected = QStringLiteral(
            "{\"is_readonly\": 1, \"pwd_hash\": \"h\", \"repo_salt\": \"\", "
            "\"server_url\": \"https://s.example.org/\", \"username\": \"Al\"}");
        QCOMPARE(info.more_info, expected);
    }

    void activityTexts_data()
    {
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("shown");
        QTest::newRow("verb and name") << "Added \"a.txt\"." << "Added \"a.txt\".";
        QTest::newRow("more files") << "Deleted \"a\" and 3 more files." << "Deleted \"a\" and 3 more files.";
        // Text before and after the recognised phrase on a line is dropped.
        QTest::newRow("text around") << "x Moved \"c\" y" << "Moved \"c\".";
        // Lines are handled one by one; one that is not recognised is kept as it is.
        QTest::newRow("lines") << "Added \"a\"\nfoo" << "Added \"a\".\nfoo";
        QTest::newRow("merge") << "Merged changes" << QString("Auto merge by %1 system").arg(brandName());
        QTest::newRow("revert") << "Reverted repo to status at 1" << "Reverted library to status at 1";
    }
    void activityTexts()
    {
        QFETCH(QString, desc);
        QFETCH(QString, shown);
        QCOMPARE(translateCommitDesc(desc), shown);
    }

    void errorTexts()
    {
        // A reply that cannot be parsed shows the same text as an HTTP 500, so the text does not
        // tell the two apart.
        QCOMPARE(ApiError::fromJsonError().toString(), ApiError::fromHttpError(500).toString());
        QCOMPARE(ApiError::fromHttpError(443).toString(), QString("The storage quota has been used up"));
        QCOMPARE(ApiError::fromHttpError(401).toString(), QString("The server answered with error 401"));
        QCOMPARE(ApiError().toString(), QString());
        // The message is left out of the comparison; kind and code decide.
        QVERIFY(ApiError::fromNetworkError(QNetworkReply::TimeoutError, "a") ==
                ApiError::fromNetworkError(QNetworkReply::TimeoutError, "b"));
        QVERIFY(ApiError::fromHttpError(404) != ApiError::fromNetworkError(QNetworkReply::TimeoutError, ""));
    }

    void serverTextIsOnePathSegment()
    {
        const Account a(QUrl("https://s.example.org/files"), "u", "t");
        GetAvatarRequest avatar(a, "a/b@x.org", -1, 256);
        // The slash in the user name has to be encoded as %2F, or it would split into two
        // segments. The comparison uses the fully encoded form because a decoded one would hide
        // the difference.
        QCOMPARE(avatar.url().toString(QUrl::FullyEncoded),
                 QString("https://s.example.org/files/api2/avatars/user/a%2Fb%40x.org/resized/256/"));
        // With its slash encoded, "../x" stays a single segment and cannot climb out of the repos
        // path.
        GetRepoRequest repo(a, "../x");
        QCOMPARE(repo.url().path(QUrl::FullyEncoded), QString("/files/api2/repos/..%2Fx/"));
    }

    void logUrls()
    {
        // User name, password and query are removed, the port stays, and the path segment after
        // client-sso-link is replaced because it is itself a token.
        QCOMPARE(apiLogUrl(QUrl("https://u:p@s.example.org:8443/api2/client-sso-link/abc/?token=t")),
                 QString("https://s.example.org:8443/api2/client-sso-link/<redacted>/"));
        QCOMPARE(apiLogUrl(QUrl("http://s/api2/repos/?password=x")), QString("http://s/api2/repos/"));
    }
};

ZELVORA_TEST_MAIN(TestApiRecords)
#include "tst_api_records.moc"
