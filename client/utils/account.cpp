/*
 * Keeps what the server reported about itself and the identity of one login. Version text and
 * feature names are parsed into plain fields, and the same table that binds a feature name to its
 * flag serves both reading and writing, so the two directions cannot disagree on spelling. The
 * account functions then build on those values: identity rests on server URL and user name, while
 * the signature also needs a token to be present.
 */
#include "client/utils/account.h"

#include "client/utils/md5-hex.h"
#include "client/utils/url-helpers.h"

namespace {

struct Feature {
    const char *name;
    // A pointer to member, so one loop can read or set whichever flag a name stands for on a given
    // ServerInfo.
    bool ServerInfo::*flag;
};

// Reading knows all five; only the first four are stored.
const Feature kFeatures[] = {
    {"drovik-pro", &ServerInfo::proEdition},
    {"office-preview", &ServerInfo::officePreview},
    {"file-search", &ServerInfo::fileSearch},
    {"disable-sync-with-any-folder", &ServerInfo::disableSyncWithAnyFolder},
    {"client-sso-via-local-browser", &ServerInfo::clientSSOViaLocalBrowser},
};
// getFeatureStrings stops at this index, so the order of the table matters: a new entry placed
// among the first four would push the present fourth one out of the stored form.
constexpr int kStoredFeatures = 4;

} // namespace

bool ServerInfo::parseVersionFromString(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() < 3)
        return false;
    majorVersion = parts[0].toInt();
    minorVersion = parts[1].toInt();
    patchVersion = parts[2].toInt();
    return true;
}

QString ServerInfo::getVersionString() const
{
    return QStringLiteral("%1.%2.%3").arg(majorVersion).arg(minorVersion).arg(patchVersion);
}

bool ServerInfo::parseEncryptedLibraryVersion(const QString &text)
{
    bool ok = false;
    encryptedLibraryVersion = text.toInt(&ok);
    return ok;
}

bool ServerInfo::parseFeatureFromString(const QString &name, bool value)
{
    for (const Feature &f : kFeatures) {
        // The match is exact and case-sensitive.
        if (name == QLatin1String(f.name)) {
            this->*(f.flag) = value;
            return true;
        }
    }
    return false;
}

// This only turns flags on: a feature absent from the list keeps the value it had, and unknown
// names are skipped without notice. Start from a fresh ServerInfo when the list is meant to be the
// full state.
void ServerInfo::parseFeatureFromStrings(const QStringList &names)
{
    for (const QString &name : names)
        if (!name.isEmpty())
            parseFeatureFromString(name, true);
}

QStringList ServerInfo::getFeatureStrings() const
{
    QStringList names;
    for (int i = 0; i < kStoredFeatures; ++i)
        if (this->*(kFeatures[i].flag))
            names << QString::fromLatin1(kFeatures[i].name);
    return names;
}

bool ServerInfo::operator==(const ServerInfo &o) const
{
    return majorVersion == o.majorVersion && minorVersion == o.minorVersion &&
           patchVersion == o.patchVersion && encryptedLibraryVersion == o.encryptedLibraryVersion &&
           proEdition == o.proEdition && officePreview == o.officePreview && fileSearch == o.fileSearch &&
           disableSyncWithAnyFolder == o.disableSyncWithAnyFolder && customBrand == o.customBrand &&
           customLogo == o.customLogo && encryptedLibraryPwdHashAlgo == o.encryptedLibraryPwdHashAlgo &&
           encryptedLibraryPwdHashParams == o.encryptedLibraryPwdHashParams;
}

Account::Account(const QUrl &serverUrl, const QString &username, const QString &token, qint64 lastVisited,
                 bool isShibboleth, bool isAutomaticLogin, const QString &s2faToken)
    : serverUrl(serverUrl), username(username), token(token), lastVisited(lastVisited),
      isShibboleth(isShibboleth), isAutomaticLogin(isAutomaticLogin), s2faToken(s2faToken)
{
}

bool Account::operator==(const Account &other) const
{
    // The token and the login options are left out, so an account still equals itself after a new
    // login has changed its token.
    return serverUrl == other.serverUrl && username == other.username;
}

QUrl Account::getAbsoluteUrl(const QString &relativePath) const
{
    return urlJoin(serverUrl, relativePath);
}

QString Account::getSignature() const
{
    if (!isValid())
        return QString();
    // Only the host goes in, so scheme, port and path have no influence on the signature. Changing
    // the decoding, the order or the length would change the signature of existing accounts.
    return md5Hex(serverUrl.host(QUrl::FullyDecoded) + username).left(7);
}

QString Account::displayEmail() const
{
    return accountInfo.contactEmail.isEmpty() ? accountInfo.email : accountInfo.contactEmail;
}
