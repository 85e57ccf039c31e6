// Commit descriptions and activity records as the activities list shows
// them, with a translator installed that marks every text it translates, so
// that each phrase is seen going through the table (or not).
#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

#include "client/api/activity-texts.h"
#include "client/utils/brand.h"
#include "tests/support/qt-test-main.h"

namespace {

// Wraps every text of the general context in angle brackets.
class MarkingTranslator : public QTranslator
{
public:
    // A plain QTranslator with nothing loaded reports itself as empty. This one loads no file but
    // does answer in translate(), so it has to say otherwise for Qt to treat it as a working
    // translator.
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        // A null string tells Qt that this translator has no entry, so the lookup moves on and
        // ends at the source text. Phrases from another context therefore show up without marks.
        if (qstrcmp(context, "QObject") != 0)
            return QString();
        // The marks go around the source text before its arguments are filled in, so a number or
        // name put in later ends up inside them.
        return QLatin1Char('<') + QString::fromUtf8(source) + QLatin1Char('>');
    }
};

// Qt Test runs a slot once for each row that the slot with the same name plus "_data" has set up.
// In the expected texts, whatever stands outside angle brackets must have been copied from the
// input or added by the code, not looked up.
class TestActivityTexts : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first row. Installing does not hand over ownership, so the translator
    // is a member and lives as long as the test object.
    void initTestCase() { QCoreApplication::installTranslator(&mTranslator); }

    void commitDescriptions_data()
    {
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("shown");
        QTest::newRow("verb and name") << "Added \"a.txt\"." << "<Added> \"a.txt\".";
        // The count and the noun are two separate lookups, so "and 3 more files" gives two marked
        // pieces with a plain space between them.
        QTest::newRow("more files") << "Deleted \"a\" and 3 more files." << "<Deleted> \"a\" <and 3 more> <files>.";
        QTest::newRow("more directories")
            << "Removed directory \"d\" and 2 more directories." << "<Removed directory> \"d\" <and 2 more> <directories>.";
        // "Added" also fits the start of this text. Taking the shorter verb would lose "or
        // modified". The closing full stop is supplied, as the input has none.
        QTest::newRow("longest verb wins") << "Added or modified \"x\"" << "<Added or modified> \"x\".";
        QTest::newRow("text around is dropped") << "x Moved \"c\" y" << "<Moved> \"c\".";
        // The quoted part is matched greedily: it starts at the first quote and ends at the last,
        // so both names and the "to" between them stay as one untranslated piece.
        QTest::newRow("name runs to the last quote") << "Renamed \"a\" to \"b\"" << "<Renamed> \"a\" to \"b\".";
        // Lines without a known verb, the empty one included, keep their place, and a full stop
        // that is already there is not doubled.
        QTest::newRow("line by line") << "Added \"a\"\n\nfoo\nModified \"b\"." << "<Added> \"a\".\n\nfoo\n<Modified> \"b\".";
        QTest::newRow("verbs are case-sensitive") << "added \"lower\"" << "added \"lower\"";
        QTest::newRow("unknown text unchanged") << "Something else \"q\" happened" << "Something else \"q\" happened";
        QTest::newRow("empty") << "" << "";
        // The word in the closing parentheses is changed to "library" too, while the time stays
        // outside the translated phrase.
        QTest::newRow("reverted repo") << "Reverted repo to status at 2024-01-02 10:00 (repo)"
                                       << "<Reverted library to status at> 2024-01-02 10:00 (library)";
        // Here the whole sentence is one phrase with the name and time filled in, and the line
        // break between date and time must survive.
        QTest::newRow("reverted file") << "Reverted file \"a/b.txt\" to status at 2024-01-02\n10:00"
                                       << "<Reverted file \"a/b.txt\" to status at 2024-01-02\n10:00.>";
        // With no "to status at" the first line does not fit the file form and is kept as it is,
        // yet the next line is still handled by its verb.
        QTest::newRow("reverted file, other form") << "Reverted file a.txt\nAdded \"z\""
                                                   << "Reverted file a.txt\n<Added> \"z\".";
        QTest::newRow("recovered") << "Recovered deleted directory \"d\"" << "<Recovered deleted directory> \"d\"";
        QTest::newRow("library renamed") << "Changed library name or description"
                                         << "<Changed library name or description>";
        // Sharing the start "Changed library" with the row above is not enough for a match.
        QTest::newRow("library changed otherwise") << "Changed library owner" << "Changed library owner";
        // The original wording is dropped altogether. The brand name is read when the test runs,
        // so the expectation follows whatever brand is built in.
        QTest::newRow("merged") << "Merged changes from x" << QString("<Auto merge by %1 system>").arg(brandName());
        QTest::newRow("auto merge") << "Auto merge by system" << QString("<Auto merge by %1 system>").arg(brandName());
    }
    void commitDescriptions()
    {
        QFETCH(QString, desc);
        QFETCH(QString, shown);
        QCOMPARE(translateCommitDesc(desc), shown);
    }

    void activityOperations_data()
    {
        QTest::addColumn<QStringList>("fields"); // path, name, repo, obj, op, old repo, old path, old name
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("operation");
        // Builds the eight fields in the order given above. Old and new values all differ, so a
        // result made from the wrong field cannot pass by chance.
        const auto f = [](const char *obj, const char *op, const char *name = "n.txt") {
            return QStringList{"/p", name, "Lib", obj, op, "Old", "/old", "o.txt"};
        };
        QTest::newRow("library created") << f("repo", "create") << 0 << "Lib" << "<Created library>";
        QTest::newRow("library renamed") << f("repo", "rename") << 0 << "Old => Lib" << "<Renamed library>";
        QTest::newRow("library deleted") << f("repo", "delete") << 0 << "Lib" << "<Deleted library>";
        QTest::newRow("library restored") << f("repo", "recover") << 0 << "Lib" << "<Restored library>";
        // The number of days picks the phrase: 30 is put into the text, while 0 in the next row
        // means the whole trash.
        QTest::newRow("trash, 30 days") << f("repo", "clean_up_trash") << 30 << "Lib"
                                        << "<Removed items older than days 30 from trash>";
        QTest::newRow("trash, all") << f("repo", "clean_up_trash") << 0 << "Lib" << "<Removed all items from trash>";
        // An unknown operation leaves the operation text as the caller set it, but the object name
        // is still filled in.
        QTest::newRow("library, other") << f("repo", "share") << 0 << "Lib" << "unchanged";
        QTest::newRow("draft") << f("draft", "publish") << 0 << "n.txt" << "<Published draft>";
        // The object kind is still "file" here; the name ending in "(draft).md" is what turns it
        // into a draft.
        QTest::newRow("draft created") << f("file", "create", "a(draft).md") << 0 << "a(draft).md" << "<Created draft>";
        QTest::newRow("suffix is case-sensitive") << f("file", "create", "a(DRAFT).md") << 0 << "a(DRAFT).md"
                                                  << "<Created file>";
        QTest::newRow("draft deleted") << f("file", "delete", "a(draft).md") << 0 << "a(draft).md" << "<Deleted draft>";
        QTest::newRow("file deleted") << f("file", "delete") << 0 << "n.txt" << "<Deleted file>";
        QTest::newRow("file renamed") << f("file", "rename") << 0 << "o.txt => n.txt" << "<Renamed file>";
        QTest::newRow("file restored") << f("file", "recover") << 0 << "n.txt" << "<Restored file>";
        QTest::newRow("file moved") << f("file", "move") << 0 << "n.txt" << "<Moved file>";
        QTest::newRow("file edited") << f("file", "edit") << 0 << "n.txt" << "<Updated file>";
        QTest::newRow("file, other") << f("file", "lock") << 0 << "n.txt" << "unchanged";
        // Folder rows show the path, "/p", and not the name field, which still holds "n.txt".
        QTest::newRow("folder created") << f("dir", "create") << 0 << "/p" << "<Created folder>";
        QTest::newRow("folder renamed") << f("dir", "rename") << 0 << "/old => /p" << "<Renamed folder>";
        QTest::newRow("folder deleted") << f("dir", "delete") << 0 << "/p" << "<Deleted folder>";
        QTest::newRow("folder restored") << f("dir", "recover") << 0 << "/p" << "<Restored folder>";
        QTest::newRow("folder moved") << f("dir", "move") << 0 << "/p" << "<Moved folder>";
        // The operation must match as a whole: one that merely begins with "rename" gets neither
        // the renamed text nor the "old => new" form.
        QTest::newRow("folder, other") << f("dir", "rename-ish") << 0 << "/p" << "unchanged";
    }
    void activityOperations()
    {
        QFETCH(QStringList, fields);
        QFETCH(int, days);
        // Both results start with a marker value, so a row can tell "left alone" from "set to
        // something".
        QString objectName = QStringLiteral("unchanged");
        QString operation = QStringLiteral("unchanged");
        translateActivityOperation(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6],
                                   fields[7], days, objectName, operation);
        QTEST(objectName, "objectName");
        QTEST(operation, "operation");
    }

private:
    MarkingTranslator mTranslator;
};

} // namespace

ZELVORA_TEST_GUILESS_MAIN(TestActivityTexts)
#include "tst_activity_texts.moc"
