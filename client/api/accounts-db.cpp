/*
 * Stores accounts and their key/value details in an SQLite file. A successful open comes first: it
 * creates or extends the tables, and without a handle the reading and writing methods return
 * empty, -1 or nothing done. Rows are addressed by the pair of URL text and username, with urlKey
 * producing the text for writes and single-row lookups. Loading collects the account rows first
 * and then fills each account from its ServerInfo rows. The row callbacks receive their target as
 * an untyped pointer, so each query must pass the type its callback casts to.
 */
#include "client/api/accounts-db.h"

#include "client/api/private-database.h"
#include "client/utils/sqlite-utils.h"

namespace {

// SQL NULL becomes a null QString, so a cleared token reads as empty. The text is copied because
// SQLite's pointer does not outlive the next step of the statement.
QString columnText(sqlite3_stmt *stmt, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, column));
    return text ? QString::fromUtf8(text) : QString();
}

bool collectColumnName(sqlite3_stmt *stmt, void *data)
{
    static_cast<QStringList *>(data)->append(columnText(stmt, 1));
    return true;
}

// These keys have to match the ones passed to setServerInfoKeyValue. Unknown keys are ignored, and
// a storage figure that is not a number becomes 0.
void applyServerInfo(Account &account, const QString &key, const QString &value)
{
    ServerInfo &info = account.serverInfo;
    if (key == QLatin1String("version"))
        info.parseVersionFromString(value);
    else if (key == QLatin1String("encrypted_library_version"))
        info.parseEncryptedLibraryVersion(value);
    else if (key == QLatin1String("features"))
        info.parseFeatureFromStrings(value.split(QLatin1Char(',')));
    else if (key == QLatin1String("custom-brand"))
        info.customBrand = value;
    else if (key == QLatin1String("custom-logo"))
        info.customLogo = value;
    else if (key == QLatin1String("storage.total"))
        account.accountInfo.totalStorage = value.toLongLong();
    else if (key == QLatin1String("storage.used"))
        account.accountInfo.usedStorage = value.toLongLong();
    else if (key == QLatin1String("name"))
        account.accountInfo.name = value;
    else if (key == QLatin1String("email"))
        account.accountInfo.email = value;
    else if (key == QLatin1String("contact_email"))
        account.accountInfo.contactEmail = value;
}

bool collectServerInfo(sqlite3_stmt *stmt, void *data)
{
    applyServerInfo(*static_cast<Account *>(data), columnText(stmt, 0), columnText(stmt, 1));
    return true;
}

// The two lists run in parallel. The URL is kept as the row spells it, because parsing it into a
// QUrl and encoding it again may give another text, which would not find the ServerInfo rows.
struct Loaded {
    QList<Account> accounts;
    QStringList urls;
};

bool collectText(sqlite3_stmt *stmt, void *data)
{
    *static_cast<QString *>(data) = columnText(stmt, 0);
    // The queries using this select by the full primary key, so there is no second row to wait
    // for.
    return false;
}

// The column numbers follow the SELECT in loadAccounts and have to change with it. A NULL in
// isShibboleth, as in rows older than that column, reads as 0 and so as false.
bool collectAccount(sqlite3_stmt *stmt, void *data)
{
    auto *loaded = static_cast<Loaded *>(data);
    Account account(QUrl(columnText(stmt, 0), QUrl::TolerantMode), columnText(stmt, 1), columnText(stmt, 2),
                    sqlite3_column_int64(stmt, 3), sqlite3_column_int(stmt, 4) != 0,
                    sqlite3_column_int(stmt, 5) != 0, columnText(stmt, 6));
    loaded->accounts << account;
    loaded->urls << columnText(stmt, 0);
    return true;
}

} // namespace

AccountsDatabase::~AccountsDatabase()
{
    if (mDb)
        sqlite3_close(mDb);
}

// Every statement that takes a URL from an account compares this encoded text exactly. Another
// encoding would leave existing rows unfound and let a save add a second row for the same account.
QString AccountsDatabase::urlKey(const QUrl &url)
{
    return QString::fromUtf8(url.toEncoded());
}

int AccountsDatabase::open(const QString &path, bool *openFailed)
{
    QString error;
    mDb = openPrivateDatabase(path, &error);
    *openFailed = mDb == nullptr;
    if (!mDb) {
        qCritical("failed to open account database %s: %s", qUtf8Printable(path), qUtf8Printable(error));
        return -1;
    }
    // Resetting the handle makes isOpen false and keeps the destructor from closing the database a
    // second time.
    auto fail = [this](const char *message) {
        qWarning("%s", message);
        sqlite3_close(mDb);
        mDb = nullptr;
        return -1;
    };
    // SQLite applies this setting per connection. Without it the cascades declared below would not
    // run, and details of removed or renamed accounts would stay behind.
    if (sqliteExecSql(mDb, "PRAGMA foreign_keys=ON;") < 0)
        return fail("sqlite version is too low to support foreign key feature\n");
    // A token moved to the keyring leaves no copy in the file's free space.
    if (sqliteExecSql(mDb, "PRAGMA secure_delete=ON;") < 0)
        qWarning("cannot make the account database overwrite deleted content");
    // SQLite does not enforce the VARCHAR lengths, so a longer URL or token is stored whole.
    if (sqliteExecSql(mDb, "CREATE TABLE IF NOT EXISTS Accounts (url VARCHAR(24), username VARCHAR(15), "
                           "token VARCHAR(40), lastVisited INTEGER, PRIMARY KEY(url, username))") < 0)
        return fail("failed to create accounts table\n");
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so later columns are added one
    // by one; a new file goes through the same steps.
    addMissingColumn("isShibboleth", "INTEGER");
    // The default also applies to rows already in the table, so existing accounts start with
    // automatic login on.
    addMissingColumn("AutomaticLogin", "INTEGER default 1");
    addMissingColumn("s2fa_token", "TEXT");
    if (sqliteExecSql(mDb, "CREATE TABLE IF NOT EXISTS ServerInfo (key TEXT NOT NULL, value TEXT, "
                           "url VARCHAR(24), username VARCHAR(15), PRIMARY KEY(url, username, key), "
                           "FOREIGN KEY(url, username) REFERENCES Accounts(url, username) "
                           "ON DELETE CASCADE ON UPDATE CASCADE )") < 0)
        return fail("failed to create server_info table\n");
    return 0;
}

// ALTER TABLE has no form that skips an existing column, so the present names are read first.
// Failure is only logged, and open carries on.
void AccountsDatabase::addMissingColumn(const char *name, const char *type)
{
    QStringList columns;
    sqliteForeachSelectedRow(mDb, "PRAGMA table_info(Accounts);", collectColumnName, &columns);
    if (columns.contains(QLatin1String(name)))
        return;
    // Column names and types are ours, never outside text.
    const QByteArray sql = QByteArray("ALTER TABLE Accounts ADD COLUMN ") + name + " " + type;
    if (sqliteExecSql(mDb, sql.constData()) < 0)
        qWarning("unable to create column %s\n", name);
}

QList<Account> AccountsDatabase::loadAccounts() const
{
    if (!mDb)
        return {};
    Loaded loaded;
    sqliteForeachSelectedRow(mDb,
                             "SELECT url, username, token, lastVisited, isShibboleth, AutomaticLogin, s2fa_token "
                             "FROM Accounts ORDER BY lastVisited DESC",
                             collectAccount, &loaded);
    for (int i = 0; i < loaded.accounts.size(); ++i) {
        Account &account = loaded.accounts[i];
        // Uses the stored URL text at the same index as the account, not urlKey of the parsed URL.
        sqliteForeachSelectedRow(mDb, "SELECT key, value FROM ServerInfo WHERE url = ? AND username = ?",
                                 {loaded.urls[i], account.username}, collectServerInfo, &account);
    }
    return loaded.accounts;
}

// The secrets are written exactly as given, so references have to be put in by
// AccountSecrets::stored beforehand. Unlike replaceAccount, this overwrites the two-factor column
// too. A REPLACE would delete the old row first and take its dependent rows along.
void AccountsDatabase::saveAccount(const Account &a, qint64 lastVisited)
{
    if (!mDb)
        return;
    sqliteExecSql(mDb,
                  "INSERT INTO Accounts(url, username, token, lastVisited, isShibboleth, AutomaticLogin, s2fa_token) "
                  "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT(url, username) DO UPDATE SET token = excluded.token, "
                  "lastVisited = excluded.lastVisited, isShibboleth = excluded.isShibboleth, "
                  "AutomaticLogin = excluded.AutomaticLogin, s2fa_token = excluded.s2fa_token",
                  {urlKey(a.serverUrl), a.username, a.token, lastVisited, a.isShibboleth ? 1 : 0,
                   a.isAutomaticLogin ? 1 : 0, a.s2faToken});
}

// The new key and values are bound first, the old key last. If another row already has the new
// key, the primary key makes the update fail and both rows stay as they were.
int AccountsDatabase::replaceAccount(const Account &o, const Account &n, qint64 lastVisited)
{
    if (!mDb)
        return -1;
    return sqliteExecSql(mDb,
                         "UPDATE Accounts SET url = ?, username = ?, token = ?, lastVisited = ?, isShibboleth = ?, "
                         "AutomaticLogin = ? WHERE url = ? AND username = ?",
                         {urlKey(n.serverUrl), n.username, n.token, lastVisited, n.isShibboleth ? 1 : 0,
                          n.isAutomaticLogin ? 1 : 0, urlKey(o.serverUrl), o.username});
}

// The foreign key removes the account's ServerInfo rows along with it.
void AccountsDatabase::deleteAccount(const Account &a)
{
    if (mDb)
        sqliteExecSql(mDb, "DELETE FROM Accounts WHERE url = ? AND username = ?", {urlKey(a.serverUrl), a.username});
}

// The row, its two-factor token and its dependent rows stay; only the login token goes.
void AccountsDatabase::clearToken(const Account &a)
{
    if (mDb)
        sqliteExecSql(mDb, "UPDATE Accounts SET token = NULL WHERE url = ? AND username = ?",
                      {urlKey(a.serverUrl), a.username});
}

void AccountsDatabase::setLastVisited(const Account &a, qint64 lastVisited)
{
    if (mDb)
        sqliteExecSql(mDb, "UPDATE Accounts SET lastVisited = ? WHERE url = ? AND username = ?",
                      {lastVisited, urlKey(a.serverUrl), a.username});
}

// The primary key over url, username and key makes a second value for a key replace the first. The
// foreign key refuses details for an account without a row, so the account has to be saved before
// them.
void AccountsDatabase::setServerInfoKeyValue(const Account &a, const QString &key, const QString &value)
{
    if (mDb)
        sqliteExecSql(mDb, "REPLACE INTO ServerInfo(url, username, key, value) VALUES (?, ?, ?, ?)",
                      {urlKey(a.serverUrl), a.username, key, value});
}

QString AccountsDatabase::storedSecret(const Account &a, Secret secret) const
{
    QString stored;
    if (!mDb)
        return stored;
    // Two fixed statements: the column is never built from a value.
    const char *sql = secret == Secret::Token
                          ? "SELECT token FROM Accounts WHERE url = ? AND username = ?"
                          : "SELECT s2fa_token FROM Accounts WHERE url = ? AND username = ?";
    sqliteForeachSelectedRow(mDb, sql, {urlKey(a.serverUrl), a.username}, collectText, &stored);
    return stored;
}

// Test and write are one statement, so no other write can fall between them. With "abc" in the row
// and "abc" expected, one row changes and the result is 0; if a save has put "xyz" there, none
// changes and the result is -1. A NULL column equals nothing, not even an empty expected text.
int AccountsDatabase::replaceStoredSecret(const Account &a, Secret secret, const QString &expected,
                                          const QString &stored)
{
    if (!mDb)
        return -1;
    const char *sql = secret == Secret::Token
                          ? "UPDATE Accounts SET token = ? WHERE url = ? AND username = ? AND token = ?"
                          : "UPDATE Accounts SET s2fa_token = ? WHERE url = ? AND username = ? AND s2fa_token = ?";
    if (sqliteExecSql(mDb, sql, {stored, urlKey(a.serverUrl), a.username, expected}) < 0)
        return -1;
    // The count belongs to the latest completed change on this connection, so it is read directly
    // after the update and only when that succeeded.
    return sqlite3_changes(mDb) > 0 ? 0 : -1;
}
