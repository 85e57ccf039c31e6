// The language choice: only the translations that ship are offered, saved
// codes map to their slots, what is saved, the Chinese test of the update
// feed, and a failed load that stays off standard output.
#include <QSettings>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

#include "client/services/language-manager.h"
#include "core-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

QStringList gMessages;

void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    gMessages << text;
}

// What the code prints on standard output while run() runs; its messages
// go to gMessages, where the applet's log handler would take them.
template <typename F>
QByteArray stdoutOf(F run)
{
    gMessages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepMessage);
    QTemporaryFile capture;
    if (!capture.open())
        return "capture failed";
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(capture.handle(), STDOUT_FILENO);
    run();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    qInstallMessageHandler(previous);
    capture.seek(0);
    return capture.readAll();
}

} // namespace

class TestLanguageManager : public QObject
{
    Q_OBJECT
private:
    CoreTestEnv *env = nullptr;
    QTemporaryDir translations;
    LanguageManager *manager = LanguageManager::instance();

    void saveCode(const QVariant &code)
    {
        if (code.isValid())
            QSettings().setValue("Language/current", code);
        else
            QSettings().remove("Language/current");
    }

private slots:
    void initTestCase()
    {
        env = new CoreTestEnv;
        QCoreApplication::setOrganizationName("zelvora");
        QCoreApplication::setApplicationName("zelvora Client");
        // Two translations, and files that are none: English is built in,
        // other programs' and source files do not count.
        for (const char *name : {"zelvora_zh_CN.qm", "zelvora_de_DE.qm", "zelvora_en.qm", "zelvora_.qm",
                                 "other_fr.qm", "zelvora_fr.ts"}) {
            QFile file(translations.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    void cleanupTestCase()
    {
        manager->setTranslationsFolder(":/i18n");
        delete env;
    }

    void shipsEnglishOnlyUntilTranslationsExist()
    {
        manager->setTranslationsFolder(":/i18n");
        const QList<QLocale> languages = manager->getLanguages();
        QCOMPARE(languages.size(), 2);
        QCOMPARE(languages.at(0), QLocale::system());
        QCOMPARE(manager->languageCode(1), QString("en"));
    }

    void offersTheShippedTranslations()
    {
        QCOMPARE(LanguageManager::shippedTranslations(translations.path()), QStringList({"de_DE", "zh_CN"}));
        manager->setTranslationsFolder(translations.path());
        QCOMPARE(manager->getLanguages().size(), 4);
        QCOMPARE(manager->getLanguages().at(2).name(), QString("de_DE"));
        QCOMPARE(manager->languageCode(3), QString("zh_CN"));
        QCOMPARE(manager->languageCode(0), QString());
        QCOMPARE(manager->languageCode(4), QString());
    }

    void savedChoice_data()
    {
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("chinese");
        const bool systemChinese = QLocale::system().territory() == QLocale::China;
        QTest::newRow("zh_CN") << QVariant("zh_CN") << 3 << true;
        QTest::newRow("English") << QVariant("en") << 1 << false;
        QTest::newRow("de_DE") << QVariant("de_DE") << 2 << false;
        QTest::newRow("code that ships no more") << QVariant("fr_FR") << 4 << false;
        QTest::newRow("other letter case") << QVariant("DE_de") << 4 << false;
        QTest::newRow("empty") << QVariant("") << 0 << systemChinese;
        QTest::newRow("absent") << QVariant() << 0 << systemChinese;
    }
    void savedChoice()
    {
        QFETCH(QVariant, saved);
        QFETCH(int, index);
        QFETCH(bool, chinese);
        manager->setTranslationsFolder(translations.path());
        saveCode(saved);
        QCOMPARE(manager->preferredLanguage(), index);
        QCOMPARE(manager->isChinese(), chinese);
    }

    void savingAChoice()
    {
        manager->setTranslationsFolder(translations.path());
        manager->setPreferredLanguage(2);
        QCOMPARE(QSettings().value("Language/current").toString(), QString("de_DE"));
        manager->setPreferredLanguage(4);
        manager->setPreferredLanguage(-1);
        QCOMPARE(QSettings().value("Language/current").toString(), QString("de_DE"));
        manager->setPreferredLanguage(0);
        QCOMPARE(QSettings().value("Language/current"), QVariant(QString()));
    }

    // A translation that does not load leaves the texts in English and says
    // so in the log only (once the event loop runs), never on stdout.
    void setLanguage()
    {
        manager->setTranslationsFolder(translations.path());
        QVERIFY(!manager->setLanguage(-1));
        QVERIFY(!manager->setLanguage(4));
        QVERIFY(manager->setLanguage(1)); // English: nothing to load
        bool set = false;
        const QByteArray out = stdoutOf([this, &set] {
            set = manager->setLanguage(2); // an empty file: no translation
            QVERIFY(gMessages.isEmpty()); // not before the log is open
            QCoreApplication::processEvents();
        });
        QVERIFY(set);
        QCOMPARE(out, QByteArray());
        QVERIFY2(gMessages.contains("no translation for de_DE; the texts stay in English"),
                 qPrintable(gMessages.join('\n')));
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestLanguageManager)
#include "tst_language_manager.moc"
