#pragma once
// Chooses the interface language: the system's, English, or one of the
// translations that ship with the program (zelvora_<code>.qm in the
// resources' i18n folder); the user's saved choice ("Language"/"current",
// a code); and the two translators (Qt's own texts from Qt's translations
// path, and the client's) installed at start-up. A saved change takes
// effect at the next start.
#include <QList>
#include <QLocale>
#include <QStringList>

class QTranslator;

class LanguageManager
{
public:
    static LanguageManager *instance();

    void init();
    // Slot 0 the system's language, slot 1 English, then each shipped
    // translation by code.
    QList<QLocale> getLanguages() const;
    // The slot of the saved code; 0 when none is saved, getLanguages().size()
    // for a code that ships no more.
    int preferredLanguage() const { return loadPreferredLanguage(); }
    void setPreferredLanguage(int index);
    bool setLanguage(int index);
    bool isChinese() const;

    // The code of a slot; empty for slot 0 (system) and past the end.
    QString languageCode(int slot) const;
    // Where the client's translations are read from (tests name a folder).
    void setTranslationsFolder(const QString &folder);
    // The codes of the zelvora_<code>.qm files in folder, sorted.
    static QStringList shippedTranslations(const QString &folder);

private:
    LanguageManager();
    ~LanguageManager();
    int loadPreferredLanguage() const;
    void savePreferredLanguage(int index);
    bool loadClientTranslation(int index, const QLocale &locale);

    QString mFolder;
    QStringList mCodes; // slots 1.. of getLanguages()
    QTranslator *qtTranslator = nullptr;
    QTranslator *appTranslator = nullptr;
};
