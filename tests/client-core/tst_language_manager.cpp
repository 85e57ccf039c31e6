// The language choice: saved codes to table slots, what is saved, and the
// Chinese test of the update feed.
#include <QSettings>
#include <QTest>

#include "client/core/language-manager.h"
#include "core-test-env.h"
#include "tests/support/qt-test-main.h"

class TestLanguageManager : public QObject
{
    Q_OBJECT
private:
    CoreTestEnv *env = nullptr;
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
    }
    void cleanupTestCase() { delete env; }

    void languageTable()
    {
        const QList<QLocale> languages = manager->getLanguages();
        QCOMPARE(languages.size(), 30);
        QCOMPARE(languages.at(2).name(), QString("de_DE"));
        QCOMPARE(languages.at(29).name(), QString("nb_NO"));
    }

    void savedChoice_data()
    {
        QTest::addColumn<QVariant>("saved");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("chinese");
        QTest::newRow("zh_CN") << QVariant("zh_CN") << 20 << true;
        QTest::newRow("zh_TW") << QVariant("zh_TW") << 21 << false;
        QTest::newRow("first slot") << QVariant("ca") << 1 << false;
        QTest::newRow("unknown code") << QVariant("de") << 30 << false;
        QTest::newRow("other letter case") << QVariant("DE_de") << 30 << false;
        QTest::newRow("empty") << QVariant("") << 0 << (QLocale::system().territory() == QLocale::China);
        QTest::newRow("absent") << QVariant() << 0 << (QLocale::system().territory() == QLocale::China);
    }
    void savedChoice()
    {
        QFETCH(QVariant, saved);
        QFETCH(int, index);
        QFETCH(bool, chinese);
        saveCode(saved);
        QCOMPARE(manager->preferredLanguage(), index);
        QCOMPARE(manager->isChinese(), chinese);
    }

    void savingAChoice()
    {
        manager->setPreferredLanguage(7);
        QCOMPARE(QSettings().value("Language/current").toString(), QString("fr_FR"));
        manager->setPreferredLanguage(30);
        manager->setPreferredLanguage(-1);
        QCOMPARE(QSettings().value("Language/current").toString(), QString("fr_FR"));
        manager->setPreferredLanguage(0);
        QCOMPARE(QSettings().value("Language/current"), QVariant(QString()));
    }

    void setLanguageBounds()
    {
        QVERIFY(!manager->setLanguage(-1));
        QVERIFY(!manager->setLanguage(30));
        QVERIFY(manager->setLanguage(3)); // English: nothing to load
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestLanguageManager)
#include "tst_language_manager.moc"
