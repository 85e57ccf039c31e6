#pragma once
// One login on the file-sync server (Account) with what the server said
// about itself (ServerInfo) and about the user (AccountInfo). Plain values:
// every request, view and service keeps its own copy; the account store
// keeps the authoritative list. It sits below the API and the daemon link,
// as both carry it.
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QUrl>

class ServerInfo
{
public:
    int majorVersion = 0;
    int minorVersion = 0;
    int patchVersion = 0;
    int encryptedLibraryVersion = 2;
    bool proEdition = false;
    bool officePreview = false;
    bool fileSearch = false;
    bool disableSyncWithAnyFolder = false;
    bool clientSSOViaLocalBrowser = false;
    QString customBrand;
    QString customLogo;
    QString encryptedLibraryPwdHashAlgo;
    QString encryptedLibraryPwdHashParams;

    // "a.b.c[.more]"; false (numbers unchanged) with fewer than three parts.
    bool parseVersionFromString(const QString &text);
    QString getVersionString() const;
    bool parseEncryptedLibraryVersion(const QString &text);
    // Sets the flag bound to the feature name; false for an unknown name.
    bool parseFeatureFromString(const QString &name, bool value);
    void parseFeatureFromStrings(const QStringList &names);
    // The stored form: the set flags of the first four features.
    QStringList getFeatureStrings() const;

    bool operator==(const ServerInfo &other) const;
    bool operator!=(const ServerInfo &other) const { return !(*this == other); }
};

class AccountInfo
{
public:
    QString email;
    QString name;
    QString contactEmail;
    qint64 totalStorage = 0;
    qint64 usedStorage = 0;
};

class Account
{
public:
    ServerInfo serverInfo;
    AccountInfo accountInfo;
    QUrl serverUrl;
    QString username;
    QString token;
    qint64 lastVisited = 0;
    bool isShibboleth = false;
    bool isAutomaticLogin = true;
    QString s2faToken;

    Account() = default;
    Account(const QUrl &serverUrl, const QString &username, const QString &token,
            qint64 lastVisited = 0, bool isShibboleth = false, bool isAutomaticLogin = true,
            const QString &s2faToken = QString());

    bool isValid() const { return !token.isEmpty(); }
    // Same server URL and user name.
    bool operator==(const Account &other) const;
    bool operator!=(const Account &other) const { return !(*this == other); }

    // The server URL joined with a relative API path ("api2/repos/").
    QUrl getAbsoluteUrl(const QString &relativePath) const;
    // First 7 hex digits of MD5(host + username); empty for an invalid account.
    QString getSignature() const;
    bool isPro() const { return serverInfo.proEdition; }
    bool isAtLeastVersion(int major, int minor, int patch) const
    {
        return versionNumber(serverInfo.majorVersion, serverInfo.minorVersion, serverInfo.patchVersion) >=
               versionNumber(major, minor, patch);
    }
    bool isProAtLeastVersion(int major, int minor, int patch) const
    {
        return isPro() && isAtLeastVersion(major, minor, patch);
    }
    bool isSyncWithAnyFolderDisabled() const { return serverInfo.disableSyncWithAnyFolder; }
    // The contact e-mail when there is one, else the e-mail.
    QString displayEmail() const;

private:
    // Wraps in 32 bits: a minor number of 1024 or more carries into major.
    static constexpr quint32 versionNumber(int major, int minor, int patch)
    {
        return (quint32(major) << 20) + (quint32(minor) << 10) + quint32(patch);
    }
};

Q_DECLARE_METATYPE(Account)
