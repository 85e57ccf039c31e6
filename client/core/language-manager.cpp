/*
 * Maps one index to a language in three places: the code table, the locale list and the saved
 * setting. init() installs both translators, turns the saved code back into an index and has
 * setLanguage() load the texts for it. The setting is read afresh at each query, so
 * preferredLanguage() shows a new choice at once while the loaded texts stay as they are.
 */
#include "client/core/language-manager.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTranslator>
#include <cstdio>

namespace {

// Slot 0 is the system's locale, slot 30 ends the table.
const char *const kLanguages[] = {
    nullptr, "ca",    "de_DE", "en",    "es",    "es_AR", "es_MX", "fr_FR", "he_IL", "hu_HU", "is",
    "it",    "ko_KR", "nl_BE", "pl_PL", "pt_BR", "pt_PT", "ru",    "sk_SK", "uk",    "zh_CN", "zh_TW",
    "tr",    "nl_NL", "lv",    "ja",    "sv",    "cs_CZ", "el_GR", "nb_NO", nullptr,
};
constexpr int kSlotCount = int(sizeof(kLanguages) / sizeof(kLanguages[0]));
// 31 slots make this 30, so the translations fill slots 1 to 29.
constexpr int kEndSlot = kSlotCount - 1;

const char kGroup[] = "Language";
const char kKey[] = "current";

QString settingsKey()
{
    return QLatin1String(kGroup) + QLatin1Char('/') + QLatin1String(kKey);
}

} // namespace

LanguageManager *LanguageManager::instance()
{
    static LanguageManager manager; // thread-safe one-time initialisation
    return &manager;
}

LanguageManager::LanguageManager() : qtTranslator(new QTranslator), appTranslator(new QTranslator) {}

LanguageManager::~LanguageManager()
{
    delete qtTranslator;
    delete appTranslator;
}

// An index outside the table gives null too, so callers need only one test.
const char *LanguageManager::languageCode(int slot)
{
    return slot >= 0 && slot < kSlotCount ? kLanguages[slot] : nullptr;
}

// Position in the list equals the table slot, 20 being zh_CN in both; the end slot is left out,
// which makes 30 entries.
QList<QLocale> LanguageManager::getLanguages() const
{
    static const QList<QLocale> languages = [] {
        QList<QLocale> list{QLocale::system()};
        for (int slot = 1; slot < kEndSlot; ++slot)
            list << QLocale(QLatin1String(kLanguages[slot]));
        return list;
    }();
    return languages;
}

int LanguageManager::loadPreferredLanguage() const
{
    const QString code = QSettings().value(settingsKey()).toString();
    if (code.isEmpty())
        return 0;
    // Only an exact code matches: "fr_FR" gives slot 7, while "fr" runs on to the null at slot 30,
    // which stops the loop.
    int slot = 1;
    while (kLanguages[slot] && code != QLatin1String(kLanguages[slot]))
        ++slot;
    return slot; // the end slot when nothing matched
}

void LanguageManager::savePreferredLanguage(int index)
{
    // Slot 0 has no code and is saved as an empty string, which loadPreferredLanguage reads as 0
    // again. Saving the code instead of the number keeps a choice valid if the table is reordered.
    const char *code = languageCode(index);
    QSettings().setValue(settingsKey(), code ? QString::fromLatin1(code) : QString());
}

void LanguageManager::setPreferredLanguage(int index)
{
    if (index >= 0 && index < getLanguages().size())
        savePreferredLanguage(index);
}

void LanguageManager::init()
{
    // Installed while still empty and filled by setLanguage. Qt searches the translator installed
    // last first, so the client's texts win over Qt's.
    QCoreApplication::installTranslator(qtTranslator);
    QCoreApplication::installTranslator(appTranslator);
    const int preferred = preferredLanguage();
    // A saved code that matched nothing arrives as slot 30, has no code and falls back to the
    // system's locale.
    setLanguage(languageCode(preferred) ? preferred : 0);
}

bool LanguageManager::setLanguage(int index)
{
    const QList<QLocale> languages = getLanguages();
    if (index < 0 || index >= languages.size())
        return false;
    const QLocale locale = languages.at(index);
    (void)qtTranslator->load(QStringLiteral("qt_") + locale.name());
    const char *code = languageCode(index);
    printf("lang = %s, translation = %s, locale.name() = %s\n",
           qUtf8Printable(QLocale::languageToString(locale.language())), code ? code : "",
           qUtf8Printable(locale.name()));
    // The texts in the code are English already, so an English locale of any territory needs no
    // client translation.
    if (QLocale::languageToString(locale.language()) == QLatin1String("English"))
        return true;
    // This form also tries shorter names of the locale, such as "de" for de_DE; the second way
    // asks for the full name alone.
    if (!appTranslator->load(locale, QStringLiteral(":/i18n/drovik_"), QString(), QString(), QString())) {
        printf("failed to load in the first way\n");
        (void)appTranslator->load(QStringLiteral(":/i18n/drovik_%1.qm").arg(locale.name()));
    }
    return true;
}

bool LanguageManager::isChinese() const
{
    const int index = preferredLanguage();
    if (index < 0 || index > kEndSlot)
        return false;
    // A saved choice counts only as zh_CN, so zh_TW gives false; slot 0 goes by the system's
    // territory instead.
    if (index != 0) {
        const char *code = languageCode(index);
        return code && QLatin1String(code) == QLatin1String("zh_CN");
    }
    return QLocale::system().territory() == QLocale::China;
}
