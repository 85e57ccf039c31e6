/*
 * Draws Font Awesome glyphs through IconFont and counts coloured pixels to prove that a real glyph
 * came out. One IconFont, loaded before the first test, serves the drawing tests; separate
 * instances check the unloaded state and the fallback. Names become code points through codePoint,
 * and icon accepts either form.
 */
#include <QImage>
#include <QTest>

#include "client/utils/style/icon-font.h"
#include "tests/support/qt-test-main.h"

namespace {

// Pixels of the icon drawn in exactly the given colour's hue (ignoring
// antialiased edges).
int pixelsNear(const QImage& image, const QColor& color)
{
    int count = 0;
    for (int y = 0; y < image.height(); y++)
        for (int x = 0; x < image.width(); x++) {
            const QColor c = image.pixelColor(x, y);
            // Up to 7 steps of difference per channel are allowed, and the alpha limit drops the
            // soft edge pixels.
            if (c.alpha() > 200 && qAbs(c.red() - color.red()) < 8 && qAbs(c.green() - color.green()) < 8 &&
                qAbs(c.blue() - color.blue()) < 8)
                count++;
        }
    return count;
}

} // namespace

class TestIconFont : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void codePoints_data();
    void codePoints();
    void glyphIsDrawnInTheModeColour();
    void unknownNameGivesNoIcon();
    void missingFontFileFallsBackToInstalledFamily();

private:
    IconFont mFont;
};

void TestIconFont::initTestCase()
{
    // Qt Test runs initTestCase first and skips the other tests if it fails, so they can rely on a
    // loaded font.
    QVERIFY2(mFont.initFontAwesome(), "fonts-font-awesome is a build dependency");
}

void TestIconFont::codePoints_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::newRow("plus") << "plus" << 0xf067;
    QTest::newRow("minus") << "minus" << 0xf068;
    QTest::newRow("pencil") << "pencil" << 0xf040;
    QTest::newRow("arrow-right") << "arrow-right" << 0xf061;
    QTest::newRow("times") << "times" << 0xf00d;
    // 0 is the answer for a name that isn't in the table.
    QTest::newRow("unknown") << "no-such-glyph" << 0;
}

void TestIconFont::codePoints()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QCOMPARE(IconFont::codePoint(name), code);
}

void TestIconFont::glyphIsDrawnInTheModeColour()
{
    const QColor normal("#E54B68");
    const QColor disabled("#42D75F");
    const QIcon icon = mFont.icon(QStringLiteral("plus"), {{"color", normal.name()}, {"color-disabled", disabled}});
    QVERIFY(!icon.isNull());
    const QImage on = icon.pixmap(QSize(32, 32)).toImage();
    QVERIFY(pixelsNear(on, normal) > 40);  // a filled plus, not an empty box
    // The two colours are far apart, red 0xE5 against 0x42, so the tolerance cannot mix them up.
    QCOMPARE(pixelsNear(on, disabled), 0);
    const QImage off = icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    QVERIFY(pixelsNear(off, disabled) > 40);
    // Glyphs differ: the minus has fewer pixels than the plus.
    const QImage minus = mFont.icon(0xf068, {{"color", normal.name()}}).pixmap(QSize(32, 32)).toImage();
    // Both glyphs are drawn at 32 x 32 in one colour, which makes the counts comparable.
    QVERIFY(pixelsNear(minus, normal) < pixelsNear(on, normal));
}

void TestIconFont::unknownNameGivesNoIcon()
{
    QVERIFY(mFont.icon(QStringLiteral("no-such-glyph")).isNull());
    IconFont unloaded;
    // The code point is valid, yet without initFontAwesome there is no font to draw it with, so
    // the icon is null.
    QVERIFY(unloaded.icon(0xf067).isNull());
}

void TestIconFont::missingFontFileFallsBackToInstalledFamily()
{
    // The Debian package also registers the font with fontconfig.
    IconFont font;
    // Success here depends on the family being installed on the machine, as the given path does
    // not exist.
    QCOMPARE(font.initFontAwesome(QStringLiteral("/nonexistent/font.ttf")), true);
    QVERIFY(!font.icon(QStringLiteral("star")).isNull());
}

ZELVORA_TEST_MAIN(TestIconFont)
#include "tst_icon_font.moc"
