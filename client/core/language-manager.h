#pragma once
// Chooses the interface language: a fixed table of shipped translations,
// the user's saved choice ("Language"/"current"), and the two translators
// (Qt's own texts and the client's) installed at start-up. A saved change
// takes effect at the next start.
#include <QList>
#include <QLocale>

class QTranslator;

class LanguageManager
{
public:
    static LanguageManager *instance();

    void init();
    QList<QLocale> getLanguages() const;
    int preferredLanguage() const { return loadPreferredLanguage(); }
    void setPreferredLanguage(int index);
    bool setLanguage(int index);
    bool isChinese() const;

    // The code of a table slot; null for slot 0 (system) and the end slot.
    static const char *languageCode(int slot);

private:
    LanguageManager();
    ~LanguageManager();
    int loadPreferredLanguage() const;
    void savePreferredLanguage(int index);

    QTranslator *qtTranslator = nullptr;
    QTranslator *appTranslator = nullptr;
};
