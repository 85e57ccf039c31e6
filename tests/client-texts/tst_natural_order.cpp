/*
 * Checks naturalCompare, which orders strings by the value of their digit runs and without regard
 * to case. A table of pairs fixes the expected sign in both directions, a run over all triples of
 * a tricky list checks the rules that sorting depends on, and the last test sorts file names with
 * it. The tests look at the sign of the result and not at its size.
 */
#include <QTest>
#include <algorithm>

#include "client/utils/natural-order.h"
#include "tests/support/qt-test-main.h"

namespace {

int sign(int v)
{
    // Each comparison counts as 0 or 1: for 7 this is 1 - 0 = 1, for -3 it is 0 - 1 = -1, and for
    // 0 it is 0.
    return (v > 0) - (v < 0);
}

// Strings that trip up natural orders: case, leading zeros, empty texts,
// digits against letters and punctuation, runs beyond 32 and 64 bits.
const QStringList kTricky = {
    "a2", "a10", "a02", "A2", "a", "", "1", "01", "b", "B", "a1", "a01", "A01",
    "abc9", "abc10", "ABC9", "ABC10", "a!", "a 1", "a-1", "a_1", "x2y", "x2z", "x02Y",
    "0", "00", "5", "4294967296", "4294967297", "99999999999999999999", "2147483648",
    "file", "File", "file1.txt", "file01.txt", "file1a", "file1.TXT", "~", "Z",
    QString::fromUtf8("ä"), QString::fromUtf8("Ä"), "1a", "1A", "10", "9a",
};

} // namespace

class TestNaturalOrder : public QObject
{
    Q_OBJECT
private slots:
    void pairs_data();
    void pairs();
    void strictWeakOrdering();
    void sortsFileNames();
};

void TestNaturalOrder::pairs_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected"); // sign of naturalCompare(a, b)
    QTest::newRow("numbers by value") << "file9" << "file10" << -1;
    QTest::newRow("prefix first") << "a" << "a1" << -1;
    // 0 does not mean identical strings here, only that neither sorts before the other.
    QTest::newRow("leading zeros equal") << "a1" << "a01" << 0;
    QTest::newRow("text after number") << "x2y" << "x2z" << -1;
    QTest::newRow("case ignored") << "File" << "file" << 0;
    QTest::newRow("case before digits ignored") << "ABC9" << "abc10" << -1;
    QTest::newRow("empty first") << "" << "a" << -1;
    QTest::newRow("both empty") << "" << "" << 0;
    QTest::newRow("empty before digit") << "" << "0" << -1;
    // 4294967296 is 2^32; kept in 32 bits it would wrap to 0 and sort before 5.
    QTest::newRow("beyond 32 bits") << "n4294967296" << "n5" << 1;
    // Twenty digits exceed the largest 64-bit value, and the two differ only in the last one. A
    // double would be too coarse to tell them apart.
    QTest::newRow("beyond 64 bits") << "n99999999999999999999" << "n99999999999999999998" << 1;
    // The second number is 2^31 + 1. Subtracting the values in 32 bits would wrap to +2147483647
    // and turn the order round.
    QTest::newRow("2^31 apart") << "n0" << "n2147483649" << -1;
    QTest::newRow("digits before letters") << "1" << "a" << -1;
    QTest::newRow("punctuation before digits") << "a!" << "a1" << -1;
    QTest::newRow("blank before digits") << "a 1" << "a1" << -1;
    QTest::newRow("later number decides") << "v1.10" << "v1.9" << 1;
    QTest::newRow("zero padded equal") << "img007.png" << "IMG7.PNG" << 0;
    // By character code, B (66) comes before a (97), so a plain comparison would put Banana first.
    QTest::newRow("letters") << "apple" << "Banana" << -1;
}

void TestNaturalOrder::pairs()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(sign(naturalCompare(a, b)), expected);
    QCOMPARE(sign(naturalCompare(b, a)), -expected);
}

// std::sort and its relatives require a strict weak ordering; with a comparison that breaks these
// rules their behaviour is undefined. The 45 strings give 45 * 45 * 45 = 91125 triples, so each
// string added to the list costs noticeably more checks.
void TestNaturalOrder::strictWeakOrdering()
{
    auto less = [](const QString &x, const QString &y) { return naturalCompare(x, y) < 0; };
    auto equiv = [&](const QString &x, const QString &y) { return !less(x, y) && !less(y, x); };
    for (const QString &a : kTricky) {
        QVERIFY2(!less(a, a), qPrintable("irreflexive: " + a));
        QVERIFY2(naturalCompare(a, a) == 0, qPrintable("self-equal: " + a));
        for (const QString &b : kTricky) {
            QVERIFY2(!(less(a, b) && less(b, a)), qPrintable("asymmetric: " + a + " / " + b));
            QVERIFY2(sign(naturalCompare(a, b)) == -sign(naturalCompare(b, a)),
                     qPrintable("antisymmetric sign: " + a + " / " + b));
            for (const QString &c : kTricky) {
                const QString trio = a + " / " + b + " / " + c;
                if (less(a, b) && less(b, c))
                    QVERIFY2(less(a, c), qPrintable("transitive: " + trio));
                // For example A2 equals a2 and a2 equals a02, so A2 must equal a02 as well. A
                // tie-break applied to only some pairs would fail here.
                if (equiv(a, b) && equiv(b, c))
                    QVERIFY2(equiv(a, c), qPrintable("transitive equivalence: " + trio));
            }
        }
    }
}

void TestNaturalOrder::sortsFileNames()
{
    QStringList names = {"file10.txt", "File2.txt", "file1.txt", "file02b.txt", "file", "file100.txt"};
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &x, const QString &y) { return naturalCompare(x, y) < 0; });
    // File2.txt and file02b.txt agree up to the number 2; then the dot sorts before the letter b.
    // No two of these names compare as 0, so the expected order doesn't depend on the sort being
    // stable.
    QCOMPARE(names, QStringList({"file", "file1.txt", "File2.txt", "file02b.txt", "file10.txt", "file100.txt"}));
}

ZELVORA_TEST_GUILESS_MAIN(TestNaturalOrder)
#include "tst_natural_order.moc"
