// QR images as the dialogs show them, and real decoding of rendered symbols
// with zbarimg (skipped when zbar-tools is not installed).

#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "client/qr/qr-code-encoder.h"
#include "client/qr/qr-image.h"
#include "client/widgets/qr-dialog.h"
#include "tests/support/qt-test-main.h"

namespace {

constexpr int kQuietZone = 4; // modules of white around a scannable symbol

// The symbol on white with its quiet zone, `scale` pixels per module.
QImage scannable(const QImage& symbol, int modules, int scale)
{
    // The division must come out even: drawn width and quiet zone are both counted in whole pixels
    // per module. A 21-module symbol 21 pixels wide gives 1 pixel per module and a side of 21 + 2
    // * 4 = 29, which a scale of 4 turns into 116.
    const int pixelsPerModule = symbol.width() / modules;
    const int side = symbol.width() + 2 * kQuietZone * pixelsPerModule;
    QImage canvas(side, side, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    painter.drawImage(kQuietZone * pixelsPerModule, kQuietZone * pixelsPerModule, symbol);
    // Painting has to be finished before the canvas is read for scaling.
    painter.end();
    // Fast transformation repeats pixels instead of blending them, so module edges stay purely
    // black and white.
    return canvas.scaled(side * scale, side * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase first, and a slot ending
// in _data supplies the rows for the test of the same name. Three tests check images pixel by
// pixel or for null, and the two zbar tests send a rendered symbol through decode() and compare
// the text that comes back.
class TestQrImage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void imageFollowsTheSymbol_data();
    void imageFollowsTheSymbol();
    void unencodableTextGivesNoImage();
    void dialogShowsEncodedText();
    void zbarDecodesSymbols_data();
    void zbarDecodesSymbols();
    void zbarDecodesDialogImage_data();
    void zbarDecodesDialogImage();

private:
    QString decode(const QImage& image);

    // Stays empty when zbarimg is not on the search path, which is what makes the two zbar tests
    // skip.
    QString mZbar;
    QTemporaryDir mDir;
    // Numbers the PNG files, so each decode() call writes a file of its own in mDir.
    int mShot = 0;
};

void TestQrImage::initTestCase()
{
    QVERIFY(mDir.isValid());
    mZbar = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
}

// Failures come back as text in angle brackets rather than as a test failure here, so the caller's
// QCOMPARE fails and prints the reason beside the expected text. The second marker stands for any
// false result of waitForFinished(), which includes a program that could not be started.
QString TestQrImage::decode(const QImage& image)
{
    const QString path = mDir.filePath(QStringLiteral("qr-%1.png").arg(mShot++));
    if (!image.save(path))
        return QStringLiteral("<not saved>");
    QProcess zbar;
    zbar.start(mZbar, {QStringLiteral("--raw"), QStringLiteral("-q"), path});
    if (!zbar.waitForFinished(30000))
        return QStringLiteral("<zbarimg hung>");
    QByteArray out = zbar.readAllStandardOutput();
    // zbarimg ends its output with a newline that is not part of the symbol. Only one is removed,
    // so a newline belonging to the text itself would survive.
    if (out.endsWith('\n'))
        out.chop(1);
    return QString::fromUtf8(out);
}

void TestQrImage::imageFollowsTheSymbol_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("link") << QStringLiteral("https://zelvora.example/d/4f2a9b/");
    // Its UTF-8 bytes pass for Shift JIS pairs; the image keeps them bytes.
    QTest::newRow("kana") << QString::fromUtf8("あいうえお");
}

// Encodes the same text a second time, directly, and uses that module grid as the reference for
// the image. The encoder arguments have to match what qrCodeImage() uses, since another level or
// mask would give a different grid.
void TestQrImage::imageFollowsTheSymbol()
{
    QFETCH(QString, text);
    const QImage image = qrCodeImage(text);
    QCOMPARE(image.size(), QSize(kQRImageSide, kQRImageSide));
    QCOMPARE(image.format(), QImage::Format_Mono);

    auto encoder = std::make_unique<QRCodeEncoder>();
    const QByteArray utf8 = text.toUtf8();
    QVERIFY(encoder->encode(1, 0, true, -1, utf8.constData(), 0, /*allowKanji=*/false));
    const int n = encoder->symbolSize;
    // The centre of every module's square has the module's colour.
    for (int x = 0; x < n; x++) {
        for (int y = 0; y < n; y++) {
            // Multiplying before dividing keeps the integer result within the module even when
            // modules are not a whole number of pixels wide. With a side of 160 and n = 25 a
            // module is 6.4 pixels: x = 0 samples pixel 3 and x = 24 samples 49 * 160 / 50 = 156.
            const QPoint centre((2 * x + 1) * kQRImageSide / (2 * n), (2 * y + 1) * kQRImageSide / (2 * n));
            const bool black = image.pixel(centre) == qRgb(0, 0, 0);
            QVERIFY2(black == bool(encoder->modules[x][y]), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
    // No quiet zone: the finder's corner is the image's corner.
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 0));
    // The top right finder must reach the last column too, which shows the symbol is stretched
    // over the full width with no leftover margin.
    QCOMPARE(image.pixel(kQRImageSide - 1, 0), qRgb(0, 0, 0));
}

// Covers both ends: empty text, and text beyond the largest symbol. The last two checks sit on
// either side of the limit, as 778 * 3 = 2334 bytes exceeds 2331. The character also exists in
// Shift JIS, where Kanji mode would pack it tighter and let 778 fit, so the limit also pins down
// byte mode.
void TestQrImage::unencodableTextGivesNoImage()
{
    QVERIFY(qrCodeImage(QString()).isNull());
    QVERIFY(qrCodeImage(QString(3000, QLatin1Char('a'))).isNull());
    // Each of these characters is 3 UTF-8 bytes, all in byte mode: 777 of
    // them are the 2331 bytes of 40-M, 778 are too many.
    QVERIFY(!qrCodeImage(QString(777, QChar(0x65E5))).isNull());
    QVERIFY(qrCodeImage(QString(778, QChar(0x65E5))).isNull());
}

void TestQrImage::dialogShowsEncodedText()
{
    QRDialog dialog(nullptr);
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("label"));
    QVERIFY(label);
    QVERIFY(dialog.setText(QStringLiteral("https://zelvora.example/d/abc/")));
    // Both sides are converted to one format because QImage equality also compares formats, and
    // the trip through a pixmap may change it.
    const QImage shown = label->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shown, qrCodeImage(QStringLiteral("https://zelvora.example/d/abc/")).convertToFormat(QImage::Format_RGB32));
    // A text that cannot be encoded leaves the dialog as it was.
    QVERIFY(!dialog.setText(QString()));
    QVERIFY(!dialog.setText(QString(3000, QLatin1Char('z'))));
    QCOMPARE(label->pixmap().toImage().convertToFormat(QImage::Format_RGB32), shown);
}

void TestQrImage::zbarDecodesSymbols_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("version");
    QTest::addColumn<int>("mask");
    QTest::addColumn<QString>("expected");
    const QByteArray link = "https://zelvora.example/d/4f2a9b0c1d/";
    // The level is an index into "LMQH", so 0 is L and 3 is H. Version 0 and mask -1 leave those
    // choices to the encoder.
    for (int level = 0; level < 4; level++)
        QTest::newRow(qPrintable(QStringLiteral("HELLO WORLD %1").arg("LMQH"[level])))
            << QByteArray("HELLO WORLD") << level << 0 << -1 << QStringLiteral("HELLO WORLD");
    // Forces each of the eight mask patterns in turn, since automatic choice would exercise just
    // one of them for this link.
    for (int mask = 0; mask < 8; mask++)
        QTest::newRow(qPrintable(QStringLiteral("link mask %1").arg(mask)))
            << link << 1 << 0 << mask << QString::fromLatin1(link);
    QString digits;
    for (int i = 0; i < 700; i++)
        digits += QChar('0' + i * 7 % 10);
    // Two block groups with long blocks at 10-Q; version information.
    QTest::newRow("digits 10-Q") << digits.toLatin1() << 2 << 0 << -1 << digits;
    const QByteArray mixed = "ZELVORA SHARE 2024: https://zelvora.example/f/aa11bb22/?p=/Reports%20Q3/&dl=1 "
                             "1234567890123456 END";
    QTest::newRow("mixed segments") << mixed << 1 << 0 << -1 << QString::fromLatin1(mixed);
    // Version 27 is the first in the range with the longest character count fields, so the same
    // text is written with different segment headers than in a small symbol.
    QTest::newRow("mixed segments, version 27") << mixed << 3 << 27 << -1 << QString::fromLatin1(mixed);
    const QByteArray big = QByteArray("zelvora-").repeated(300);
    QTest::newRow("version 40-L") << big << 0 << 0 << -1 << QString::fromLatin1(big);
    // The input is two Shift JIS characters in four bytes, while the expected text is Unicode
    // because decode() reads the output of zbarimg as UTF-8.
    QTest::newRow("Shift JIS Kanji") << QByteArray("\x93\xFA\x96\x7B") << 1 << 0 << -1 << QString::fromUtf8("日本");
}

void TestQrImage::zbarDecodesSymbols()
{
    if (mZbar.isEmpty())
        QSKIP("zbarimg (zbar-tools) is not installed");
    QFETCH(QByteArray, text);
    QFETCH(int, level);
    QFETCH(int, version);
    QFETCH(int, mask);
    QFETCH(QString, expected);
    auto encoder = std::make_unique<QRCodeEncoder>();
    QVERIFY(encoder->encode(level, version, true, mask, text.constData(), int(text.size())));
    const QImage image = scannable(qrSymbolImage(*encoder), encoder->symbolSize, 4);
    QCOMPARE(decode(image), expected);
}

void TestQrImage::zbarDecodesDialogImage_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("link") << QStringLiteral("https://zelvora.example/d/4f2a9b0c1d/");
    QTest::newRow("internal link") << QStringLiteral("https://zelvora.example/smart-link/0b5e6f1a-7c2d-4e9b-8a3f/Docs/");
    QTest::newRow("UTF-8 kana") << QString::fromUtf8("あいうえお");
    QTest::newRow("UTF-8 path") << QString::fromUtf8("https://zelvora.example/lib/あいうえお/Überblick.pdf");
}

void TestQrImage::zbarDecodesDialogImage()
{
    if (mZbar.isEmpty())
        QSKIP("zbarimg (zbar-tools) is not installed");
    QFETCH(QString, text);
    const QImage image = qrCodeImage(text);
    QVERIFY(!image.isNull());
    // The dialog's 160 x 160 image, set on white as a reader would see it.
    QImage page(kQRImageSide + 64, kQRImageSide + 64, QImage::Format_RGB32);
    page.fill(Qt::white);
    // The temporary painter is destroyed at the end of this statement, so painting is over before
    // the page is scaled.
    QPainter(&page).drawImage(32, 32, image);
    QCOMPARE(decode(page.scaled(page.size() * 2)), text);
}

ZELVORA_TEST_MAIN(TestQrImage)
#include "tst_qr_image.moc"
