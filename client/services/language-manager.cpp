/*
 * Maps the languages on offer to slots and loads the translators for the chosen one. mCodes, built
 * from the files in the translations folder, is the base: slot n is mCodes[n - 1], and slot 0, the
 * system's language, has no code. init() installs both translators, turns the saved code into a
 * slot and passes it to setLanguage(), so the folder must be set before init() for its files to
 * count.
 */
#include "client/services/language-manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QSettings>
#include <QTimer>
#include <QTranslator>

namespace {

const char kDefaultFolder[] = ":/i18n";
const char kPrefix[] = "zelvora_";
const char kEnglish[] = "en";

QString settingsKey()
{
    return QStringLiteral("Language/current");
}

// Said once the event loop runs: init() comes before the applet's log is
// open, and the message belongs in the log, not on the console.
void logLater(const QString &text)
{
    QTimer::singleShot(0, qApp, [text] { qInfo("%s", qUtf8Printable(text)); });
}

} // namespace

LanguageManager *LanguageManager::instance()
{
    static LanguageManager manager; // thread-safe one-time initialisation
    return &manager;
}

LanguageManager::LanguageManager() : qtTranslator(new QTranslator), appTranslator(new QTranslator)
{
    setTranslationsFolder(QLatin1String(kDefaultFolder));
}

LanguageManager::~LanguageManager()
{
    delete qtTranslator;
    delete appTranslator;
}

QStringList LanguageManager::shippedTranslations(const QString &folder)
{
    const QString prefix = QLatin1String(kPrefix);
    QStringList codes;
    const QStringList files = QDir(folder).entryList({prefix + QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
    for (const QString &file : files) {
        // "zelvora_de.qm" loses its 8-character prefix and the 3 characters of ".qm", which leaves
        // "de". An English file is skipped because English already holds slot 1.
        const QString code = file.mid(prefix.size()).chopped(3);
        if (!code.isEmpty() && code != QLatin1String(kEnglish))
            codes << code;
    }
    return codes;
}

void LanguageManager::setTranslationsFolder(const QString &folder)
{
    mFolder = folder;
    // With files for de and zh_CN the codes are en, de, zh_CN in slots 1 to 3. Another folder can
    // renumber them, so slots obtained earlier no longer hold.
    mCodes = QStringList{QLatin1String(kEnglish)} + shippedTranslations(folder);
}

QString LanguageManager::languageCode(int slot) const
{
    return slot >= 1 && slot <= mCodes.size() ? mCodes.at(slot - 1) : QString();
}

QList<QLocale> LanguageManager::getLanguages() const
{
    QList<QLocale> list{QLocale::system()};
    for (const QString &code : mCodes)
        list << QLocale(code);
    return list;
}

int LanguageManager::loadPreferredLanguage() const
{
    const QString code = QSettings().value(settingsKey()).toString();
    if (code.isEmpty())
        return 0;
    const int at = int(mCodes.indexOf(code));
    // A code that does not ship gives the slot after the last: 4 with three codes. It is kept
    // apart from 0, so init() can log it before falling back to the system's language.
    return at < 0 ? int(mCodes.size()) + 1 : at + 1;
}

void LanguageManager::savePreferredLanguage(int index)
{
    // The code is saved, not the slot, since slots shift when translations are added. Slot 0 saves
    // an empty code, which loads as 0 again.
    QSettings().setValue(settingsKey(), languageCode(index));
}

void LanguageManager::setPreferredLanguage(int index)
{
    // The slot for an unshipped code is out of range and ignored here, so handing it back does not
    // wipe the saved code.
    if (index >= 0 && index < getLanguages().size())
        savePreferredLanguage(index);
}

void LanguageManager::init()
{
    // Qt searches the translator installed last first, so the client's texts win over Qt's own
    // where both have one.
    QCoreApplication::installTranslator(qtTranslator);
    QCoreApplication::installTranslator(appTranslator);
    const int preferred = preferredLanguage();
    if (preferred > int(mCodes.size()))
        logLater(QStringLiteral("the saved language %1 does not ship; using the system's")
                     .arg(QSettings().value(settingsKey()).toString()));
    setLanguage(preferred <= int(mCodes.size()) ? preferred : 0);
}

bool LanguageManager::setLanguage(int index)
{
    const QList<QLocale> languages = getLanguages();
    if (index < 0 || index >= languages.size())
        return false;
    const QLocale locale = languages.at(index);
    // This also covers a system set to any English variant or to the C locale. True means only
    // that the slot exists: a translation that fails to load is logged and still gives true.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C)
        return true; // the program's own texts
    if (!qtTranslator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        logLater(QStringLiteral("no Qt translation for %1").arg(locale.name()));
    if (!loadClientTranslation(index, locale))
        logLater(QStringLiteral("no translation for %1; the texts stay in English").arg(locale.name()));
    return true;
}

bool LanguageManager::loadClientTranslation(int index, const QLocale &locale)
{
    const QString code = languageCode(index);
    if (!code.isEmpty())
        return appTranslator->load(QLatin1String(kPrefix) + code, mFolder);
    // The system's language: the best shipped match of its UI languages.
    return appTranslator->load(locale, QLatin1String(kPrefix), QString(), mFolder);
}

bool LanguageManager::isChinese() const
{
    const QString code = QSettings().value(settingsKey()).toString();
    // A saved code decides alone, so zh_TW gives false even on a system set to China. Without one
    // the system's territory counts, not its language.
    if (!code.isEmpty())
        return code == QLatin1String("zh_CN");
    return QLocale::system().territory() == QLocale::China;
}
