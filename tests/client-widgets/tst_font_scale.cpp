// Texts follow the desktop's font: design sizes in style sheets become the
// same share of the body font, whatever size the user chose.
#include <QGuiApplication>
#include <QTest>

#include "client/utils/style/color-manager.h"
#include "client/utils/style/font-scale.h"
#include "tests/support/qt-test-main.h"

namespace {
QFont pointFont(qreal points)
{
    // The size is set in points, so the results don't depend on the screen's resolution.
    QFont font;
    font.setPointSizeF(points);
    return font;
}
} // namespace

class TestFontScale : public QObject
{
    Q_OBJECT
private slots:
    void sheetSizes_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<qreal>("body");
        QTest::addColumn<QString>("expected");
        // A design size of 12 px stands for the body font, so the result is 12 / 12 * 9 = 9.0 pt.
        QTest::newRow("body size on a 9 pt desktop") << "QLabel { font-size: 12px; }" << 9.0
                                                     << "QLabel { font-size: 9.0pt; }";
        // 24 px is twice the body size: 24 / 12 * 14 = 28 pt.
        QTest::newRow("larger user font grows the title") << "QLabel#mTitle { font-size: 24px; }" << 14.0
                                                           << "QLabel#mTitle { font-size: 28.0pt; }";
        QTest::newRow("every rule, spaces kept") << "a { font-size:18px; } b { font-size :  6px; }" << 10.0
                                                 << "a { font-size:15.0pt; } b { font-size :  5.0pt; }";
        QTest::newRow("points already scaled stay") << "a { font-size: 9.0pt; }" << 20.0
                                                    << "a { font-size: 9.0pt; }";
        QTest::newRow("other pixel lengths stay") << "a { min-height: 36px; padding: 4px; }" << 20.0
                                                  << "a { min-height: 36px; padding: 4px; }";
    }
    void sheetSizes()
    {
        QFETCH(QString, sheet);
        QFETCH(qreal, body);
        QFETCH(QString, expected);
        const QString scaled = scaleSheetFontSizes(sheet, pointFont(body));
        QCOMPARE(scaled, expected);
        // A second pass must change nothing, because the first left only pt sizes and just px font
        // sizes are converted.
        QCOMPARE(scaleSheetFontSizes(scaled, pointFont(body)), expected);
    }

    void pixelSizedBodyFont()
    {
        QFont body;
        body.setPixelSize(16);  // 12 pt at 96 dpi
        // pointSizeF() gives -1 for a font sized in pixels, so the size has to be converted: 16 *
        // 72 / 96 = 12.
        QCOMPARE(designPointSize(12, body), 12.0);
        QCOMPARE(designSizedFont(QFont(), 24, body).pointSizeF(), 24.0);
    }

    // Every themed sheet goes through the colour manager: its sizes follow
    // the application's font too.
    void themedSheetsFollowTheApplicationFont()
    {
        const QFont before = QGuiApplication::font();
        QGuiApplication::setFont(pointFont(15));
        const QString sheet = ColorManager(0).applyColors("QLabel { color: <TextColor>; font-size: 24px; }");
        // The font is global to the application. It is put back before the comparison, since a
        // failing QCOMPARE returns at once and would leave 15 pt for later tests.
        QGuiApplication::setFont(before);
        // 24 / 12 * 15 = 30, and the colour is replaced in the same call.
        QCOMPARE(sheet, QStringLiteral("QLabel { color: #000000; font-size: 30.0pt; }"));
    }
};

ZELVORA_TEST_MAIN(TestFontScale)
#include "tst_font_scale.moc"
