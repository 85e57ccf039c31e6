// The account store's tokens in the keyring, over an in-memory keyring
// (tests/support/fake-keyring.h): the move of plain tokens out of
// accounts.db, a keyring that refuses or loses a value, the round trip of a
// token through the store, and the unencrypted fallback without a keyring.
#include <sys/stat.h>

#include <QLabel>

#include "api-test-env.h"
#include "client/ui/settings/settings-dialog.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/read-file.h"
#include "tests/support/recording-prompts.h"

namespace {

const char kServer[] = "http://127.0.0.1:1";
// The names the store is expected to give its keyring entries, spelled out here so that a change
// of the naming scheme, which would orphan saved tokens, fails these cases.
const char kTokenKey[] = "token of u on http://127.0.0.1:1";
const char kTwoFactorKey[] = "two-factor token of u on http://127.0.0.1:1";

// accounts.db as an older version left it: both secrets in the clear.
void writePlainRow(const QString &db, const QString &token, const QString &twoFactor)
{
    // The table already has all seven current columns, so a start on it has only the secrets to
    // move.
    query(db, "CREATE TABLE Accounts (url VARCHAR(24), username VARCHAR(15), token VARCHAR(40), "
              "lastVisited INTEGER, isShibboleth INTEGER, AutomaticLogin INTEGER default 1, s2fa_token TEXT, "
              "PRIMARY KEY(url, username));");
    // The values are pasted into the SQL as they are, so they must not contain a single quote.
    query(db, QStringLiteral("INSERT INTO Accounts VALUES ('%1', 'u', '%2', 5, 0, 1, '%3')")
                  .arg(kServer, token, twoFactor));
}

QStringList storedSecrets(const QString &db)
{
    // Each row comes back as one string with its columns joined by a bar: a token "tok" without a
    // two-factor token reads as "tok|".
    return query(db, "SELECT token, s2fa_token FROM Accounts ORDER BY username");
}

QString keyringRef(const char *key)
{
    return QStringLiteral("keyring:") + key;
}

// Qt's messages that contain `part`, while it lives.
class MessageCount
{
public:
    // Qt takes a plain function as message handler, so the text and the count are static. Two
    // objects alive at once would share them, and each construction starts the count at zero.
    explicit MessageCount(const char *part)
    {
        part_() = part;
        count_() = 0;
        mPrevious = qInstallMessageHandler(handle);
    }
    // Puts back the handler found at construction; objects have to end in reverse order for that
    // to hold.
    ~MessageCount() { qInstallMessageHandler(mPrevious); }
    int count() const { return count_(); }

private:
    static QByteArray &part_()
    {
        static QByteArray part;
        return part;
    }
    static int &count_()
    {
        static int count = 0;
        return count;
    }
    // Counts and swallows: messages are not passed on to the previous handler, so nothing Qt logs
    // is printed during the object's life.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        if (text.toUtf8().contains(part_()))
            ++count_();
    }
    QtMessageHandler mPrevious;
};

} // namespace

// Each case gets an empty folder and an empty keyring from init(), while the applet is shared. A
// restart of the client is played by building a second store over the same folder and keyring.
class TestAccountSecrets : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestApplet *applet = nullptr;
    RecordingPrompts prompts;
    QTemporaryDir *dir = nullptr;
    // Shared with the backends made from it, so the entries survive a SecretStore and the test can
    // inspect or change them at any time.
    std::shared_ptr<FakeKeyring> keyring;

    QString db() const { return dir->filePath("accounts.db"); }

    // A store over the test's file and keyring, started.
    std::unique_ptr<AccountManager> startStore(SecretStore &secrets)
    {
        // The caller owns the SecretStore and has to keep it alive longer than the returned store;
        // it also needs it to call settle(). A failed start gives null.
        auto store = std::make_unique<AccountManager>(prompts, secrets);
        if (store->start(dir->path()) < 0)
            return nullptr;
        return store;
    }

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        applet = new TestApplet(*env); // gApplet, which switching accounts reaches
    }
    void init()
    {
        // Deleting the QTemporaryDir removes the folder with the previous accounts.db in it. On
        // the first run the pointer is null, which delete ignores.
        delete dir;
        dir = new QTemporaryDir;
        keyring = std::make_shared<FakeKeyring>();
    }
    void cleanupTestCase()
    {
        delete dir;
        delete applet;
        delete env;
    }

    void movesPlainSecretsOnce()
    {
        // Longer than the reference that takes its place, so a copy left in
        // the page's free space would show.
        const QString token = "plain-token-" + QString(100, 'k');
        writePlainRow(db(), token, "plain-2fa-77aa");
        {
            // The block ends the store first and the secrets after it, before the file is read
            // byte by byte below.
            SecretStore secrets(fakeKeyringBackend(keyring));
            auto store = startStore(secrets);
            QVERIFY(store);
            // Read before settle(), so the token has to be usable without waiting for the move to
            // finish.
            QCOMPARE(store->currentAccount().token, token);
            secrets.settle();
        }
        QCOMPARE(keyring->entries.value(kTokenKey), token);
        QCOMPARE(keyring->entries.value(kTwoFactorKey), QString("plain-2fa-77aa"));
        QCOMPARE(storedSecrets(db()), QStringList{keyringRef(kTokenKey) + "|" + keyringRef(kTwoFactorKey)});
        // Gone from the file, its free space included.
        const QByteArray bytes = readFile(db());
        QVERIFY(!bytes.contains("plain-token-") && !bytes.contains("plain-2fa-77aa"));

        // The second start reads the keyring and writes nothing.
        keyring->calls.clear();
        SecretStore secrets(fakeKeyringBackend(keyring));
        auto store = startStore(secrets);
        QCOMPARE(store->currentAccount().token, token);
        QCOMPARE(store->currentAccount().s2faToken, QString("plain-2fa-77aa"));
        secrets.settle();
        // Only writes and removals count here; reading the keyring is what the second start is
        // meant to do.
        QCOMPARE(keyring->calls.filter(QRegularExpression("^(write|remove) ")), QStringList());
    }

    void aFailedMoveKeepsThePlainValue_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<bool>("drop");
        // A refused write fails openly, a lost one looks like a success. The second row therefore
        // demands that the store clears the file only once the value is known to be in the
        // keyring.
        QTest::newRow("keyring refuses the write") << true << false;
        QTest::newRow("keyring loses the value") << false << true;
    }
    void aFailedMoveKeepsThePlainValue()
    {
        QFETCH(bool, refuse);
        QFETCH(bool, drop);
        writePlainRow(db(), "tok", "");
        keyring->refuseWrites = refuse;
        keyring->dropWrites = drop;
        {
            SecretStore secrets(fakeKeyringBackend(keyring));
            auto store = startStore(secrets);
            secrets.settle();
            // Proves that the move was tried; without this, a store that never touched the keyring
            // would pass the next check too.
            QVERIFY(keyring->calls.contains(QStringLiteral("write ") + kTokenKey));
        }
        QCOMPARE(storedSecrets(db()), QStringList{"tok|"});
        // The next start with a working keyring moves it.
        keyring->refuseWrites = keyring->dropWrites = false;
        SecretStore secrets(fakeKeyringBackend(keyring));
        auto store = startStore(secrets);
        secrets.settle();
        // Nothing follows the bar: an empty two-factor token gets no reference.
        QCOMPARE(storedSecrets(db()), QStringList{keyringRef(kTokenKey) + "|"});
        QCOMPARE(keyring->entries.value(kTokenKey), QString("tok"));
    }

    void aCrashAfterTheKeyringWriteLosesNothing()
    {
        // The keyring took the value, the file was not cleared yet.
        writePlainRow(db(), "tok", "");
        keyring->entries.insert(kTokenKey, "tok");
        SecretStore secrets(fakeKeyringBackend(keyring));
        auto store = startStore(secrets);
        QCOMPARE(store->currentAccount().token, QString("tok"));
        secrets.settle();
        QCOMPARE(storedSecrets(db()), QStringList{keyringRef(kTokenKey) + "|"});
        QCOMPARE(keyring->entries.value(kTokenKey), QString("tok"));
    }

    void tokensRoundTripThroughTheKeyring()
    {
        SecretStore secrets(fakeKeyringBackend(keyring));
        // After the token come the last visit, the Shibboleth flag, the automatic login flag and
        // the two-factor token.
        const Account a(QUrl(kServer), "u", "tok-1", 0, false, true, "2fa-1");
        {
            auto store = startStore(secrets);
            store->setCurrentAccount(a);
            // The row names the key at once; the value never enters the file.
            QCOMPARE(storedSecrets(db()), QStringList{keyringRef(kTokenKey) + "|" + keyringRef(kTwoFactorKey)});
            secrets.settle();
        }
        QCOMPARE(keyring->entries.value(kTokenKey), QString("tok-1"));
        auto store = startStore(secrets);
        QCOMPARE(store->currentAccount().token, QString("tok-1"));
        QCOMPARE(store->currentAccount().s2faToken, QString("2fa-1"));

        // A new server address: the token follows under the new key.
        const Account moved(QUrl("http://127.0.0.1:2"), "u", "tok-2");
        // The new account carries tok-2 in place of tok-1, so the check under the new key also
        // shows that the new value was saved and not the old one copied.
        QCOMPARE(store->replaceAccount(store->currentAccount(), moved), 0);
        secrets.settle();
        QVERIFY(!keyring->entries.contains(kTokenKey));
        QCOMPARE(keyring->entries.value("token of u on http://127.0.0.1:2"), QString("tok-2"));

        // Logging out and removing leave nothing behind.
        store->clearAccountToken(store->currentAccount());
        secrets.settle();
        QVERIFY(!keyring->entries.contains("token of u on http://127.0.0.1:2"));
        store->removeAccount(store->currentAccount());
        secrets.settle();
        // Compares the whole keyring, so a two-factor entry left under either address would fail
        // as well.
        QCOMPARE(keyring->entries.keys(), QStringList());
    }

    void aRefusedSaveKeepsTheTokenInTheFile()
    {
        SecretStore secrets(fakeKeyringBackend(keyring));
        auto store = startStore(secrets);
        // Set after the start, so the store meets a keyring that looks usable and turns it down
        // only at the save.
        keyring->refuseWrites = true;
        store->setCurrentAccount(Account(QUrl(kServer), "u", "tok"));
        secrets.settle();
        // A new row names the key at once, as the round trip shows, so after the refusal the plain
        // token has to be put back in place of the reference.
        QCOMPARE(storedSecrets(db()), QStringList{"tok|"});
        auto again = startStore(secrets);
        QCOMPARE(again->currentAccount().token, QString("tok"));
    }

    void withoutKeyringTheFileStaysPrivate()
    {
        writePlainRow(db(), "tok", "");
        // Opens the file to 0644 first; otherwise the 0600 found at the end might just come from
        // the umask.
        QVERIFY(QFile::setPermissions(db(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // Installed before the SecretStore exists, so that a notice from its constructor would be
        // counted too.
        MessageCount notices("stored unencrypted");
        SecretStore secrets(noKeyringBackend());
        QSignalSpy unencrypted(&secrets, &SecretStore::unencryptedStorage);
        auto store = startStore(secrets);
        QCOMPARE(store->currentAccount().token, QString("tok"));
        store->setCurrentAccount(Account(QUrl(kServer), "u", "tok-2"));
        auto again = startStore(secrets);
        QCOMPARE(storedSecrets(db()), QStringList{"tok-2|"});
        struct stat info;
        QCOMPARE(stat(QFile::encodeName(db()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, 0600u);
        QVERIFY(secrets.unencrypted());
        // Two starts and a save went through this one SecretStore, yet signal and log notice may
        // come only once.
        QCOMPARE(unencrypted.count(), 1);
        QCOMPARE(notices.count(), 1);
    }

    void aReferenceWithoutKeyringAsksForALogin()
    {
        // Moved on a desktop with a keyring, started now in a bare session.
        writePlainRow(db(), "ignored", "");
        query(db(), QStringLiteral("UPDATE Accounts SET token = '%1'").arg(keyringRef(kTokenKey)));
        SecretStore secrets(noKeyringBackend());
        auto store = startStore(secrets);
        // An unresolved reference must not pass for a token, or the client would send its text to
        // the server as a login.
        QVERIFY(!store->currentAccount().isValid());
        // The reference stays for a later start with the keyring.
        QCOMPARE(storedSecrets(db()), QStringList{keyringRef(kTokenKey) + "|"});
    }

    void theSettingsSayWhenSecretsAreUnencrypted_data()
    {
        QTest::addColumn<bool>("keyringPresent");
        QTest::newRow("keyring") << true;
        QTest::newRow("no keyring") << false;
    }
    void theSettingsSayWhenSecretsAreUnencrypted()
    {
        QFETCH(bool, keyringPresent);
        keyring->present = keyringPresent;
        // The backend is handed over at construction, so each row needs a new applet;
        // cleanupTestCase() deletes the last one.
        delete applet;
        applet = new TestApplet(*env, fakeKeyringBackend(keyring));
        SettingsDialog *settings = applet->applet->settingsDialog();
        QVERIFY(settings);
        const auto *notice = settings->findChild<QLabel *>("mSecretsNoticeLabel");
        QVERIFY(notice);
        // The dialog is never shown, so isVisible() would be false in both rows. isVisibleTo()
        // tells whether the label would appear if the dialog did.
        QCOMPARE(notice->isVisibleTo(settings), !keyringPresent);
        QVERIFY(notice->text().contains("unencrypted"));
    }
};

ZELVORA_TEST_MAIN(TestAccountSecrets)
#include "tst_account_secrets.moc"
