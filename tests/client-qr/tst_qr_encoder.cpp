// The QR encoder against the standard's worked examples and limits: codeword
// sequences, Reed-Solomon generators, format and version information, the
// version table, segmentation, version choice, capacities and mask choice.

#include <QTest>

#include <algorithm>
#include <memory>

#include "client/qr/qr-code-encoder.h"
#include "client/qr/qr-format-info.h"
#include "client/qr/qr-reed-solomon.h"
#include "client/qr/qr-version-table.h"
#include "tests/support/qt-test-main.h"

namespace {

// The order matters, because the values are used as indexes: into the rows of format words, into
// the capacity lists and into the string "LMQH". They are also passed to the encoder and the
// tables as plain numbers from 0 to 3.
enum Level { L, M, Q, H };

// A text of `count` characters of one class: digits, upper-case letters,
// lower-case letters, or the Shift JIS character 0x93FA.
QByteArray sample(char kind, int count)
{
    switch (kind) {
    case 'n': {
        QByteArray digits;
        // The digits run 0 to 9 and start over, so a count of 12 gives "012345678901".
        for (int i = 0; i < count; i++)
            digits += char('0' + i % 10);
        return digits;
    }
    case 'a':
        return QByteArray(count, 'A');
    case 'k':
        // The count is in characters, and each takes two bytes: 1817 characters become a text of
        // 3634 bytes.
        return QByteArray("\x93\xFA").repeated(count);
    default:
        return QByteArray(count, 'a');
    }
}

// Writes the segments as mode letter and length, joined by blanks, so that a whole split can be
// compared as one string. The lengths are in bytes: "B3 N8 B3" covers 14 bytes, and a single Shift
// JIS character is "K2".
QString segmentsOf(const QRCodeEncoder& encoder)
{
    QStringList parts;
    for (int i = 0; i < encoder.segmentCount(); i++) {
        const char* letter = "";
        switch (encoder.segmentMode(i)) {
        case qr::Mode::Numeric: letter = "N"; break;
        case qr::Mode::Alphanumeric: letter = "A"; break;
        case qr::Mode::Byte: letter = "B"; break;
        case qr::Mode::Kanji: letter = "K"; break;
        }
        parts << QStringLiteral("%1%2").arg(QLatin1String(letter)).arg(encoder.segmentLength(i));
    }
    return parts.join(QLatin1Char(' '));
}

// Turns codewords into text, so that a failed QCOMPARE prints the two sequences instead of raw
// bytes.
QByteArray hex(const unsigned char* bytes, int count)
{
    return QByteArray(reinterpret_cast<const char*>(bytes), count).toHex(' ');
}

// The 15 format bits as read back from one of the two copies in the symbol,
// bit 0 first, at the standard's module positions.
int readFormat(const QRCodeEncoder& e, int copy)
{
    const int n = e.symbolSize;
    // Pairs of column and row around the top-left finder. Row 6 and column 6 belong to the timing
    // patterns and are stepped over, so bit 5 is at (8, 5), bit 6 at (8, 7), bit 8 at (7, 8) and
    // bit 9 at (5, 8).
    static const int first[15][2] = {{8, 0}, {8, 1}, {8, 2}, {8, 3}, {8, 4}, {8, 5}, {8, 7}, {8, 8},
                                     {7, 8}, {5, 8}, {4, 8}, {3, 8}, {2, 8}, {1, 8}, {0, 8}};
    int bits = 0;
    for (int i = 0; i < 15; i++) {
        int x = first[i][0], y = first[i][1];
        // The second copy is split. Bits 0 to 7 run along row 8 from the right edge inwards, bits
        // 8 to 14 go down column 8 to the bottom edge. With n = 21, bit 8 is at row 14 and bit 14
        // at row 20; row 13 of that column holds the dark module and is not read.
        if (copy == 2) {
            x = i < 8 ? n - 1 - i : 8;
            y = i < 8 ? 8 : n - 15 + i;
        }
        bits |= (e.modules[x][y] ? 1 : 0) << i;
    }
    return bits;
}

// The 18 version bits from the block above the bottom-left finder
// (transposed = false) or left of the top-right one.
int readVersion(const QRCodeEncoder& e, bool transposed)
{
    int bits = 0;
    for (int i = 0; i < 18; i++) {
        // The 18 bits fill a block of 3 by 6 modules: the remainder by 3 picks the place along the
        // short side, the quotient the place along the long one. In version 7, with 45 modules a
        // side, far runs from 34 to 36 and near from 0 to 5. The other block is the same with
        // column and row swapped.
        const int far = e.symbolSize - 11 + i % 3;
        const int near = i / 3;
        const bool dark = transposed ? e.modules[near][far] : e.modules[far][near];
        bits |= (dark ? 1 : 0) << i;
    }
    return bits;
}

// Compares a 9 by 9 area, the 7 by 7 finder and the light border around it, with the expected
// pattern. left and top name the finder's own corner. Border modules that would lie outside the
// symbol are skipped, so the same check serves all three corners.
bool finderAt(const QRCodeEncoder& e, int left, int top)
{
    for (int dy = -1; dy <= 7; dy++) {
        for (int dx = -1; dx <= 7; dx++) {
            const int x = left + dx, y = top + dy;
            if (x < 0 || y < 0 || x >= e.symbolSize || y >= e.symbolSize)
                continue;
            // Distance from the finder's centre, counted in square rings. Rings 0 and 1 are the
            // dark core, ring 2 is light, ring 3 is the dark frame and ring 4 the light border.
            // For dx = 0 and dy = 3 the ring is 3, so the module has to be dark.
            const int ring = std::max(std::abs(dx - 3), std::abs(dy - 3));
            if (bool(e.modules[x][y]) != (ring != 2 && ring != 4))
                return false;
        }
    }
    return true;
}

// The same ring test for the 5 by 5 alignment pattern, given by its centre: a dark centre, a light
// ring 1 and a dark ring 2. There is no bounds check, so the centre has to be at least two modules
// away from the edges.
bool alignmentAt(const QRCodeEncoder& e, int cx, int cy)
{
    for (int dy = -2; dy <= 2; dy++)
        for (int dx = -2; dx <= 2; dx++)
            if (bool(e.modules[cx + dx][cy + dy]) != (std::max(std::abs(dx), std::abs(dy)) != 1))
                return false;
    return true;
}

} // namespace

// Checks the encoder from the inside out: first the field arithmetic and the tables, then
// codewords and segments, then size limits, and last the finished symbol and its mask. Expected
// values are written out by hand where there are worked examples and derived from the already
// tested tables elsewhere. The helpers above read a symbol back module by module, with the column
// as first index, so the drawing is judged without the encoder's own account of it. The functions
// that encode share one encoder, and each encode call has to start afresh whatever the call before
// it left behind.
class TestQrEncoder : public QObject
{
    Q_OBJECT
private slots:
    void generatorPolynomials();
    void versionTableHoldsTogether();
    void versionTableCapacities_data();
    void versionTableCapacities();
    void alignmentCentres_data();
    void alignmentCentres();
    void formatAndVersionWords();
    void knownCodewords_data();
    void knownCodewords();
    void kanjiCodewords();
    void segmentation_data();
    void segmentation();
    void capacityLimits_data();
    void capacityLimits();
    void versionRequests_data();
    void versionRequests();
    void textLengthAndArguments();
    void functionPatterns_data();
    void functionPatterns();
    void forcedMaskIsUsedAndAnnounced();
    void automaticMaskHasLowestPenalty();
    void penaltyOfHandMadeSymbols();

private:
    std::unique_ptr<QRCodeEncoder> mEncoder = std::make_unique<QRCodeEncoder>();
};

void TestQrEncoder::generatorPolynomials()
{
    // The standard's generators for 7 and 10 codewords, as alpha exponents.
    const unsigned char g7[] = {87, 229, 146, 149, 238, 102, 21};
    const unsigned char g10[] = {251, 67, 46, 61, 118, 70, 64, 94, 32, 45};
    QCOMPARE(hex(qr::generatorExponents(7), 7), hex(g7, 7));
    QCOMPARE(hex(qr::generatorExponents(10), 10), hex(g10, 10));
    // No block uses 8 error correction codewords, so there is no generator of that degree and the
    // lookup has to return null.
    QVERIFY(!qr::generatorExponents(8));

    // Every generator the version table needs vanishes at alpha^0..alpha^(d-1).
    for (int degree : {7, 10, 13, 15, 16, 17, 18, 20, 22, 24, 26, 28, 30}) {
        const unsigned char* g = qr::generatorExponents(degree);
        QVERIFY2(g, qPrintable(QString::number(degree)));
        for (int root = 0; root < degree; root++) {
            // The table holds exponents and leaves out the leading 1. In this field addition is
            // XOR, so each Horner step multiplies by x and XORs in the next coefficient. At root
            // 0, x is 1, and the value is simply the XOR of all coefficients with the leading 1.
            const int x = qr::gfExp(root);
            int value = 1; // Horner's rule, leading coefficient 1
            for (int j = 0; j < degree; j++)
                value = qr::gfMultiply(value, x) ^ qr::gfExp(g[j]);
            QVERIFY2(value == 0, qPrintable(QStringLiteral("degree %1 root %2").arg(degree).arg(root)));
        }
    }
}

void TestQrEncoder::versionTableHoldsTogether()
{
    for (int version = 1; version <= 40; version++) {
        for (int level = L; level <= H; level++) {
            // The blocks of a symbol fall into at most two groups that differ by one data
            // codeword. Version 5-Q has 62 data codewords in 4 blocks: 2 x 15 + 2 x 16. With 18
            // error correction codewords each, the blocks are 33 and 34 long, and 2 x 33 + 2 x 34
            // gives the total of 134.
            const qr::BlockGroup a = qr::blockGroup(version, level, 0);
            const qr::BlockGroup b = qr::blockGroup(version, level, 1);
            const QString where = QStringLiteral("%1-%2").arg(version).arg("LMQH"[level]);
            QVERIFY2(a.blocks * a.codewords + b.blocks * b.codewords == qr::totalCodewords(version),
                     qPrintable(where));
            QVERIFY2(a.blocks * a.dataCodewords + b.blocks * b.dataCodewords == qr::dataCodewords(version, level),
                     qPrintable(where));
            QCOMPARE(a.codewords - a.dataCodewords, qr::errorCorrectionPerBlock(version, level));
            // The second group may be empty, and its lengths say nothing then. The first group is
            // checked without such a condition.
            if (b.blocks) {
                QCOMPARE(b.codewords, a.codewords + 1);
                QCOMPARE(b.codewords - b.dataCodewords, qr::errorCorrectionPerBlock(version, level));
            }
            QVERIFY(std::max(a.codewords, b.codewords) <= qr::kMaxBlockCodewords);
            // Links this table to the generator test: each error correction length found here
            // needs a generator to go with it.
            QVERIFY(qr::generatorExponents(qr::errorCorrectionPerBlock(version, level)));
        }
    }
}

void TestQrEncoder::versionTableCapacities_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("data"); // L, M, Q, H
    QTest::addColumn<QList<int>>("blocks");
    QTest::newRow("1") << 1 << 26 << QList<int>{19, 16, 13, 9} << QList<int>{1, 1, 1, 1};
    QTest::newRow("5") << 5 << 134 << QList<int>{108, 86, 62, 46} << QList<int>{1, 2, 4, 4};
    QTest::newRow("7") << 7 << 196 << QList<int>{156, 124, 88, 66} << QList<int>{2, 4, 6, 5};
    QTest::newRow("10") << 10 << 346 << QList<int>{274, 216, 154, 122} << QList<int>{4, 5, 8, 8};
    QTest::newRow("40") << 40 << 3706 << QList<int>{2956, 2334, 1666, 1276} << QList<int>{25, 49, 68, 81};
}

void TestQrEncoder::versionTableCapacities()
{
    QFETCH(int, version);
    QFETCH(int, total);
    QFETCH(QList<int>, data);
    QFETCH(QList<int>, blocks);
    QCOMPARE(qr::totalCodewords(version), total);
    for (int level = L; level <= H; level++) {
        QCOMPARE(qr::dataCodewords(version, level), data[level]);
        // The expected figure covers both groups together, for instance 2 + 2 = 4 blocks for
        // version 5-Q.
        const int count = qr::blockGroup(version, level, 0).blocks + qr::blockGroup(version, level, 1).blocks;
        QCOMPARE(count, blocks[level]);
    }
}

void TestQrEncoder::alignmentCentres_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QList<int>>("centres");
    // The coordinate 6, which the standard shares between all versions with alignment patterns, is
    // not in these lists; functionPatterns adds it. The last entry is the symbol size less 7:
    // version 7 has 45 modules a side and ends at 38, version 40 has 177 and ends at 170.
    QTest::newRow("1") << 1 << QList<int>{};
    QTest::newRow("2") << 2 << QList<int>{18};
    QTest::newRow("7") << 7 << QList<int>{22, 38};
    QTest::newRow("15") << 15 << QList<int>{26, 48, 70};
    QTest::newRow("32") << 32 << QList<int>{34, 60, 86, 112, 138};
    QTest::newRow("36") << 36 << QList<int>{24, 50, 76, 102, 128, 154};
    QTest::newRow("40") << 40 << QList<int>{30, 58, 86, 114, 142, 170};
}

void TestQrEncoder::alignmentCentres()
{
    QFETCH(int, version);
    QFETCH(QList<int>, centres);
    int out[qr::kMaxAlignmentCentres] = {};
    // The function fills the caller's array and returns how many entries it wrote, so just that
    // part is compared. The array has to hold kMaxAlignmentCentres values.
    const int count = qr::alignmentCentres(version, out);
    QCOMPARE(QList<int>(out, out + count), centres);
}

void TestQrEncoder::formatAndVersionWords()
{
    // The standard's table of the 32 format words, by level and mask.
    static const char* const words[4][8] = {
        {"111011111000100", "111001011110011", "111110110101010", "111100010011101", "110011000101111",
         "110001100011000", "110110001000001", "110100101110110"},
        {"101010000010010", "101000100100101", "101111001111100", "101101101001011", "100010111111001",
         "100000011001110", "100111110010111", "100101010100000"},
        {"011010101011111", "011000001101000", "011111100110001", "011101000000110", "010010010110100",
         "010000110000011", "010111011011010", "010101111101101"},
        {"001011010001001", "001001110111110", "001110011100111", "001100111010000", "000011101100010",
         "000001001010101", "000110100001100", "000100000111011"},
    };
    // The words are written with the highest bit first and parsed in base 2, the same order in
    // which formatInformation returns them as a number.
    for (int level = L; level <= H; level++)
        for (int mask = 0; mask < 8; mask++)
            QCOMPARE(qr::formatInformation(level, mask), QString::fromLatin1(words[level][mask]).toInt(nullptr, 2));
    // The upper six of the 18 bits are the version itself, the lower twelve its check bits:
    // 0x07C94 shifted right by 12 is 7, and 0x28C69 gives 0x28, which is 40.
    QCOMPARE(qr::versionInformation(7), 0x07C94);
    QCOMPARE(qr::versionInformation(8), 0x085BC);
    QCOMPARE(qr::versionInformation(40), 0x28C69);
}

void TestQrEncoder::knownCodewords_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("segments");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("ec"); // empty: not checked
    // The standard's numeric example, version 1-M.
    QTest::newRow("01234567 1-M")
        << QByteArray("01234567") << int(M) << "N8" << QByteArray("10 20 0c 56 61 80 ec 11 ec 11 ec 11 ec 11 ec 11")
        << QByteArray("a5 24 d4 c1 ed 36 c7 87 2c 55");
    // The widely worked alphanumeric example, version 1-Q.
    QTest::newRow("HELLO WORLD 1-Q")
        << QByteArray("HELLO WORLD") << int(Q) << "A11" << QByteArray("20 5b 0b 78 d1 72 dc 4d 43 40 ec 11 ec")
        << QByteArray("a8 48 16 52 d9 36 9c 00 2e 0f b4 7a 10");
    // 74 bits, 4 terminator bits, 2 padding bits, 6 pad codewords.
    QTest::newRow("HELLO WORLD 1-M")
        << QByteArray("HELLO WORLD") << int(M) << "A11"
        << QByteArray("20 5b 0b 78 d1 72 dc 4d 43 40 ec 11 ec 11 ec 11") << QByteArray();
}

void TestQrEncoder::knownCodewords()
{
    QFETCH(QByteArray, text);
    QFETCH(int, level);
    QFETCH(QString, segments);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, ec);
    QRCodeEncoder& e = *mEncoder;
    // Version 0 lets the encoder choose the size and mask -1 lets it choose the mask. Both are
    // free here, since neither changes the codewords of a text that fits version 1.
    QVERIFY(e.encode(level, 0, true, -1, text.constData(), int(text.size())));
    QCOMPARE(e.version, 1);
    QCOMPARE(e.symbolSize, 21);
    QCOMPARE(segmentsOf(e), segments);
    const int dataCount = qr::dataCodewords(1, level);
    QCOMPARE(hex(e.dataCodewords(), dataCount), data);
    // One block: the final sequence is the data followed by its EC codewords.
    QCOMPARE(e.totalCodewordCount(), 26);
    QCOMPARE(hex(e.finalCodewords(), dataCount), data);
    // Version 1 has 26 codewords in total, so what follows the data is the error correction: 10
    // codewords at level M and 13 at level Q.
    if (!ec.isEmpty())
        QCOMPARE(hex(e.finalCodewords() + dataCount, 26 - dataCount), ec);
}

void TestQrEncoder::kanjiCodewords()
{
    // 0x93FA: mode 1000, count 1 in 8 bits, (0x93FA - 0x8140) -> 0x12 * 0xC0 + 0xBA
    // = 3642 in 13 bits, terminator; then pad codewords.
    QRCodeEncoder& e = *mEncoder;
    QVERIFY(e.encode(M, 0, true, -1, "\x93\xFA", 2));
    QCOMPARE(segmentsOf(e), QStringLiteral("K2"));
    // 4 + 8 + 13 bits of content and 4 terminator bits make 29, and three zero bits complete the
    // fourth codeword. The padding therefore begins with the fifth.
    QCOMPARE(hex(e.dataCodewords(), 6), QByteArray("80 17 1d 00 ec 11"));
}

void TestQrEncoder::segmentation_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("version");
    QTest::addColumn<bool>("allowKanji");
    QTest::addColumn<QString>("segments");
    QTest::newRow("alphanumeric with digits") << QByteArray("ABC123") << int(M) << 0 << true << "A6";
    // Splitting costs a new header, so it has to pay off. B2 A7 takes 28 + 52 = 80 bits, while
    // nine plain bytes would take 12 + 72 = 84. In the two rows after this one the gain is too
    // small and the text stays one byte segment.
    QTest::newRow("bytes then alphanumeric") << QByteArray("ab12345CD") << int(M) << 0 << true << "B2 A7";
    QTest::newRow("digit inside bytes") << QByteArray("a1b") << int(M) << 0 << true << "B3";
    QTest::newRow("digit between byte and letter") << QByteArray("a1A") << int(M) << 0 << true << "B3";
    // The same text changes its split with the width of the count fields. In versions 1-9 three
    // segments take 36 + 41 + 36 = 113 bits against 124 for a single byte segment. In versions
    // 10-26 it is 131 against 132, still a gain. From version 27 on the numeric count is two bits
    // wider, and 133 against 132 turns the choice round.
    QTest::newRow("digits kept apart, versions 1-9")
        << QByteArray("abc12345678xyz") << int(M) << 0 << true << "B3 N8 B3";
    QTest::newRow("digits kept apart, versions 10-26")
        << QByteArray("abc12345678xyz") << int(M) << 10 << true << "B3 N8 B3";
    QTest::newRow("digits folded in, versions 27-40")
        << QByteArray("abc12345678xyz") << int(M) << 27 << true << "B14";
    // As one alphanumeric segment the 25 characters would take 151 bits. Set apart, the 12 digits
    // need 54 with their header and the rest 85, together 139.
    QTest::newRow("long digit run stays numeric") << QByteArray("HTTPS://X.EU/123456789012") << int(M) << 0
                                                  << true << "A13 N12";
    QTest::newRow("url bytes") << QByteArray("https://z.example/d/4f2a") << int(M) << 0 << true << "B24";
    QTest::newRow("Shift JIS pair") << QByteArray("\x93\xFA") << int(M) << 0 << true << "K2";
    // UTF-8 for five hiragana: byte pairs that pass for Shift JIS.
    QTest::newRow("UTF-8 read as Shift JIS")
        << QByteArray("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A") << int(M) << 0 << true
        << "K14 B1";
    QTest::newRow("UTF-8 kept as bytes")
        << QByteArray("\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A") << int(M) << 0 << false
        << "B15";
    // 4000 one-character runs, more than the data codeword count of any
    // version, merge into one segment that fits version 40-L.
    QTest::newRow("thousands of initial runs") << QByteArray("A1").repeated(2000) << int(L) << 0 << true << "A4000";
}

void TestQrEncoder::segmentation()
{
    QFETCH(QByteArray, text);
    QFETCH(int, level);
    QFETCH(int, version);
    QFETCH(bool, allowKanji);
    QFETCH(QString, segments);
    QRCodeEncoder& e = *mEncoder;
    // Other tests leave out the last argument; kanjiCodewords gets a Kanji segment that way, so it
    // is on by default.
    QVERIFY(e.encode(level, version, true, -1, text.constData(), int(text.size()), allowKanji));
    QCOMPARE(segmentsOf(e), segments);
}

void TestQrEncoder::capacityLimits_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<char>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("version"); // 0: fails
    // One line of the table below: the longest text that fits, the version it fits in, and the
    // version that one character more needs, where 0 stands for failure.
    struct Limit {
        int level;
        char kind;
        int count;
        int version;
        int nextVersion;
    };
    // The standard's capacities: the longest text of each mode per level in
    // versions 1 and 40; one character more needs version 2, or fails.
    const Limit limits[] = {
        {L, 'n', 41, 1, 2},   {L, 'a', 25, 1, 2},   {L, 'b', 17, 1, 2},   {L, 'k', 10, 1, 2},
        {M, 'n', 34, 1, 2},   {M, 'a', 20, 1, 2},   {M, 'b', 14, 1, 2},   {M, 'k', 8, 1, 2},
        {Q, 'n', 27, 1, 2},   {Q, 'a', 16, 1, 2},   {Q, 'b', 11, 1, 2},   {Q, 'k', 7, 1, 2},
        {H, 'n', 17, 1, 2},   {H, 'a', 10, 1, 2},   {H, 'b', 7, 1, 2},    {H, 'k', 4, 1, 2},
        {M, 'b', 26, 2, 3},   {L, 'n', 7089, 40, 0}, {L, 'a', 4296, 40, 0}, {L, 'b', 2953, 40, 0},
        {L, 'k', 1817, 40, 0}, {M, 'n', 5596, 40, 0}, {M, 'a', 3391, 40, 0}, {M, 'b', 2331, 40, 0},
        {Q, 'n', 3993, 40, 0}, {Q, 'a', 2420, 40, 0}, {Q, 'b', 1663, 40, 0}, {H, 'n', 3057, 40, 0},
        {H, 'a', 1852, 40, 0}, {H, 'b', 1273, 40, 0}, {H, 'k', 784, 40, 0},
    };
    // Each limit gives two rows, the full text and one character more. Version 1-L has 19 data
    // codewords, 152 bits: 17 bytes need 4 + 8 + 136 = 148 and fit, 18 need 156 and move on to
    // version 2.
    for (const Limit& limit : limits) {
        const QString name = QStringLiteral("%1 %2 x%3").arg("LMQH"[limit.level]).arg(limit.kind).arg(limit.count);
        QTest::newRow(qPrintable(name)) << limit.level << limit.kind << limit.count << limit.version;
        QTest::newRow(qPrintable(name + "+1")) << limit.level << limit.kind << limit.count + 1 << limit.nextVersion;
    }
    QTest::newRow("bit stream too long") << int(M) << 'b' << 3000 << 0;
    QTest::newRow("longer than any symbol") << int(L) << 'n' << 9000 << 0;
}

void TestQrEncoder::capacityLimits()
{
    QFETCH(int, level);
    QFETCH(char, kind);
    QFETCH(int, count);
    QFETCH(int, version);
    const QByteArray text = sample(kind, count);
    QRCodeEncoder& e = *mEncoder;
    // After a failed encode just the return value is checked; the encoder's other fields are not
    // looked at.
    QCOMPARE(e.encode(level, 0, true, -1, text.constData(), int(text.size())), version != 0);
    if (version) {
        QCOMPARE(e.version, version);
        QCOMPARE(e.symbolSize, 4 * version + 17);
    }
}

void TestQrEncoder::versionRequests_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("autoExtent");
    QTest::addColumn<int>("version"); // 0: fails
    QTest::newRow("larger than needed") << QByteArray("HELLO") << 5 << false << 5;
    QTest::newRow("range 10-26 asked") << QByteArray("HELLO") << 12 << false << 12;
    // 20 bytes are more than the 14 that version 1-M holds and fewer than the 26 of version 2-M.
    // Without extension the request fails, with it the result is version 2.
    QTest::newRow("too small, no extension") << sample('b', 20) << 1 << false << 0;
    QTest::newRow("too small, extended") << sample('b', 20) << 1 << true << 2;
    // The count field of a byte segment grows from 8 to 16 bits at version 10, so what was laid
    // out for version 3 cannot simply be carried over. With the wider field, 300 bytes need 4 + 16
    // + 2400 bits, or 303 codewords.
    QTest::newRow("extended into the next range") << sample('b', 300) << 3 << true << 13;
    QTest::newRow("automatic") << sample('b', 300) << 0 << false << 13;
}

void TestQrEncoder::versionRequests()
{
    QFETCH(QByteArray, text);
    QFETCH(int, asked);
    QFETCH(bool, autoExtent);
    QFETCH(int, version);
    QRCodeEncoder& e = *mEncoder;
    QCOMPARE(e.encode(M, asked, autoExtent, -1, text.constData(), int(text.size())), version != 0);
    if (version) {
        QCOMPARE(e.version, version);
        QCOMPARE(e.symbolSize, 4 * version + 17);
    }
}

void TestQrEncoder::textLengthAndArguments()
{
    QRCodeEncoder& e = *mEncoder;
    // Length 0 means that the text is measured, and an empty text has nothing to encode, so the
    // call has to fail. A null pointer has to be refused even with a positive length.
    QVERIFY(!e.encode(M, 0, true, -1, "", 0));
    QVERIFY(!e.encode(M, 0, true, -1, nullptr, 5));
    // Length 0 or less measures up to the NUL; an explicit length takes it.
    const char text[] = "HELLO\0WORLD";
    QVERIFY(e.encode(M, 0, true, -1, text, 0));
    QCOMPARE(segmentsOf(e), QStringLiteral("A5"));
    QVERIFY(e.encode(M, 0, true, -1, text, -3));
    QCOMPARE(segmentsOf(e), QStringLiteral("A5"));
    // The NUL is outside the alphanumeric set. One byte segment takes 12 + 88 = 100 bits, less
    // than the 101 of an alphanumeric HELLO followed by six bytes, so the whole text becomes B11.
    QVERIFY(e.encode(M, 0, true, -1, text, 11));
    QCOMPARE(segmentsOf(e), QStringLiteral("B11"));
    // Each call goes one step beyond a limit and keeps the other arguments valid: levels end at 0
    // and 3, versions at 40, masks at -1 and 7.
    QVERIFY(!e.encode(4, 0, true, -1, "A", 1));
    QVERIFY(!e.encode(-1, 0, true, -1, "A", 1));
    QVERIFY(!e.encode(M, 41, true, -1, "A", 1));
    QVERIFY(!e.encode(M, 0, true, 8, "A", 1));
    QVERIFY(!e.encode(M, 0, true, -2, "A", 1));
}

void TestQrEncoder::functionPatterns_data()
{
    QTest::addColumn<int>("version");
    // Chosen at the points where the layout changes: version 1 has no alignment pattern, version 2
    // has the first one, 6 is the last without version information and 7 the first with it, and 40
    // is the largest.
    for (int version : {1, 2, 6, 7, 14, 32, 40})
        QTest::newRow(qPrintable(QString::number(version))) << version;
}

void TestQrEncoder::functionPatterns()
{
    QFETCH(int, version);
    QRCodeEncoder& e = *mEncoder;
    // The seven characters fit version 1-Q, and extension is off, so the symbol has exactly the
    // version asked for.
    QVERIFY(e.encode(Q, version, false, -1, "ZELVORA", 0));
    const int n = e.symbolSize;
    QCOMPARE(n, 4 * version + 17);
    QVERIFY(finderAt(e, 0, 0));
    QVERIFY(finderAt(e, n - 7, 0));
    QVERIFY(finderAt(e, 0, n - 7));
    // The timing patterns run between the finders along row and column 6, dark at even positions.
    // The range leaves out the 8 modules that finder and border take at either end.
    for (int i = 8; i < n - 8; i++) {
        QCOMPARE(bool(e.modules[6][i]), i % 2 == 0);
        QCOMPARE(bool(e.modules[i][6]), i % 2 == 0);
    }
    QVERIFY(e.modules[8][n - 8]); // the dark module
    int centres[qr::kMaxAlignmentCentres] = {};
    const int count = qr::alignmentCentres(version, centres);
    // Centres lie at all pairs of these coordinates except the three that would fall on a finder.
    // Version 7 has 6, 22 and 38: nine pairs less three leaves six patterns. Version 1 has no
    // centres, so nothing is checked there.
    QList<int> all{6};
    all.append(QList<int>(centres, centres + count));
    for (int x : all) {
        for (int y : all) {
            const bool onFinder = (x == 6 && y == 6) || (x == 6 && y == n - 7) || (x == n - 7 && y == 6);
            if (count && !onFinder)
                QVERIFY2(alignmentAt(e, x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
    // The mask was chosen by the encoder, so the expected word is built from the one it reports.
    // Both copies in the symbol have to match it.
    const int format = qr::formatInformation(Q, e.mask);
    QCOMPARE(readFormat(e, 1), format);
    QCOMPARE(readFormat(e, 2), format);
    if (version >= 7) {
        QCOMPARE(readVersion(e, false), qr::versionInformation(version));
        QCOMPARE(readVersion(e, true), qr::versionInformation(version));
    }
}

void TestQrEncoder::forcedMaskIsUsedAndAnnounced()
{
    QRCodeEncoder& e = *mEncoder;
    const char* text = "https://zelvora.example/f/9c1d3e/";
    QList<QByteArray> symbols;
    for (int mask = 0; mask < 8; mask++) {
        QVERIFY(e.encode(H, 0, true, mask, text, 0));
        QCOMPARE(e.mask, mask);
        QCOMPARE(readFormat(e, 1), qr::formatInformation(H, mask));
        // Copies the whole module array as bytes, which works because modules is an array inside
        // the encoder and sizeof gives its full size. The copy is needed, since the next encode
        // writes over it.
        symbols << QByteArray(reinterpret_cast<const char*>(e.modules), sizeof(e.modules));
    }
    // Masks always start from the unmasked data, so each gives its own symbol.
    QCOMPARE(QSet<QByteArray>(symbols.begin(), symbols.end()).size(), 8);
}

void TestQrEncoder::automaticMaskHasLowestPenalty()
{
    QRCodeEncoder& e = *mEncoder;
    int ties = 0;
    // TIE43 scores masks 2 and 3 alike, TIE288 masks 3 and 4 (both lowest).
    const QList<QByteArray> texts = {"HELLO WORLD", "01234567", "https://zelvora.example/d/4f2a9b/",
                                     "a", "ZELVORA", "12345678901234567890", "TIE43", "TIE288",
                                     QByteArray("x").repeated(100), "https://zelvora.example/u/d/77aa/"};
    for (const QByteArray& text : texts) {
        int scores[8];
        // Each mask is forced in turn to get its score, and the automatic choice is compared with
        // these eight afterwards.
        for (int mask = 0; mask < 8; mask++) {
            QVERIFY(e.encode(M, 0, true, mask, text.constData(), 0));
            scores[mask] = e.penaltyScore();
        }
        // min_element returns the first of several equal minima, so on a tie the lowest mask
        // number is expected, for example mask 2 where 2 and 3 score alike.
        const int best = int(std::min_element(scores, scores + 8) - scores);
        ties += std::count(scores, scores + 8, scores[best]) > 1;
        QVERIFY(e.encode(M, 0, true, -1, text.constData(), 0));
        QVERIFY2(e.mask == best, text.constData());
        QCOMPARE(e.penaltyScore(), scores[best]);
    }
    // Makes sure that the tie rule was really put to the test. If the scoring changes and the two
    // chosen texts no longer tie, this fails instead of passing without having tried it.
    QCOMPARE(ties, 2);
}

void TestQrEncoder::penaltyOfHandMadeSymbols()
{
    QRCodeEncoder& e = *mEncoder;
    // Size and modules are written directly and nothing is encoded, so the expected scores can be
    // counted by hand. The encoder still carries the rest of its state from earlier tests, and
    // that must not enter the score.
    e.symbolSize = 21;
    auto fill = [&e](auto dark) {
        for (int x = 0; x < 21; x++)
            for (int y = 0; y < 21; y++)
                e.modules[x][y] = dark(x, y) ? 1 : 0;
    };
    // All light: 42 runs of 21 (19 each), 400 blocks (3 each), 100% light (100).
    fill([](int, int) { return false; });
    // A run of five scores 3 and each further module 1, so a run of 21 scores 3 + 16 = 19. There
    // are 20 x 20 positions for a 2 by 2 block. The share of light modules is 50 points off the
    // middle, ten steps of 5 at 10 each.
    QCOMPARE(e.penaltyScore(), 42 * 19 + 400 * 3 + 100);
    // A checkerboard: no runs, no blocks, 220 of 441 light = 49%.
    fill([](int x, int y) { return (x + y) % 2 == 0; });
    // The light share is cut to a whole percent, and being one point off the middle does not fill
    // a step of 5, so the balance adds nothing.
    QCOMPARE(e.penaltyScore(), 0);
    // Light, with 1011101 at the start of row 0: rows 12 + 20 x 19, columns
    // 5 x 18 + 16 x 19, blocks 13 + 380, one finder-like pattern (40),
    // 436 light = 98% (90).
    fill([](int x, int y) { return y == 0 && x < 7 && x != 1 && x != 5; });
    // In row 0 the pattern ends in 14 light modules, 3 + 9 = 12. The five columns that begin dark
    // have a light run of 20, 18 each. Beside the pattern 13 blocks touch row 0, and the rows
    // below give 19 x 20 = 380. The light share is 48 points off the middle, nine full steps of 5,
    // hence 90.
    QCOMPARE(e.penaltyScore(), 12 + 380 + 90 + 304 + 393 * 3 + 40 + 90);
}

ZELVORA_TEST_APPLESS_MAIN(TestQrEncoder)
#include "tst_qr_encoder.moc"
