/*
 * Runs ColorManager against known theme ids and compares the text it hands out. Id 0 selects the
 * light table and id 1 the dark one; other ids stand for themes without a table. applyColors swaps
 * role names in angle brackets for the texts that getColor returns, so the tests cover both the
 * replacement in whole sheets and the lookup of single roles. The remaining tests follow setTheme,
 * whose themeChanged signal is counted with a spy.
 */
#include <QSignalSpy>
#include <QTest>

#include "client/utils/style/color-manager.h"
#include "tests/support/qt-test-main.h"

class TestColorManager : public QObject
{
    Q_OBJECT
private slots:
    void applyColors_data();
    void applyColors();
    void everyRoleHasItsPlaceholderAndTexts();
    void setThemeSwitchesTableAndAlwaysSignals();
    void unknownThemeKeepsOrLacksTable();
};

void TestColorManager::applyColors_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("expected");

    QTest::newRow("no placeholder") << 0 << "QWidget { color: red; }" << "QWidget { color: red; }";
    QTest::newRow("empty") << 1 << "" << "";
    QTest::newRow("icon suffix, light") << 0 << "a<IconThemeName>.svg" << "a.svg";
    QTest::newRow("icon suffix, dark") << 1 << "a<IconThemeName>.svg" << "a-darktheme.svg";
    QTest::newRow("lower case is no placeholder") << 0 << "<bordercolor>" << "<bordercolor>";
    QTest::newRow("every occurrence") << 1 << "<BorderColor><BorderColor> <BorderColor>"
                                      << "#707070#707070 #707070";
    // A name that is no role keeps its brackets, and the known role after it is still replaced.
    QTest::newRow("unknown bracket text stays") << 0 << "<Nope> <TextColor>" << "<Nope> #000000";
    QTest::newRow("eight-digit alpha form") << 0 << "background: <ZelvoLightColor>;" << "background: #2042d75f;";
    QTest::newRow("three-digit form, dark") << 1 << "<BackgroundHoverColor>" << "#111";
    QTest::newRow("several roles")
        << 0 << "QLabel { color: <PrimaryForegroundColor>; background: <SecondaryBackgroundColor>; }"
        << "QLabel { color: #272727; background: #F1F3F4; }";
    // Id 7 has no table, so known roles turn into empty text and only x, y and z remain. The
    // brackets go too, unlike those of an unknown role name.
    QTest::newRow("unknown theme empties placeholders") << 7 << "x<TextColor>y<ZelvoColor>z" << "xyz";
}

void TestColorManager::applyColors()
{
    QFETCH(int, theme);
    QFETCH(QString, sheet);
    QFETCH(QString, expected);
    ColorManager colors(theme);
    QCOMPARE(colors.applyColors(sheet), expected);
}

void TestColorManager::everyRoleHasItsPlaceholderAndTexts()
{
    // Indexed by role number, so the order must match the enum. A new role needs its name at the
    // same position, or the later names shift and the comparison fails.
    const QStringList names = {"PrimaryForegroundColor", "PrimaryDisabledColor", "PrimaryHoverColor",
                               "PrimaryBackgroundColor", "SecondaryForegroundColor", "SecondaryBackgroundColor",
                               "BorderColor", "WindowBorderColor", "ZelvoColor", "ZelvoDarkColor",
                               "ZelvoLightColor", "DetailDisplayableColor", "DetailNotDisplayableColor",
                               "BackgroundHoverColor", "IconThemeName", "TextColor", "ZelvoTextColor",
                               "AccentTextColor", "WarningColor", "ErrorColor"};
    ColorManager colors(0);
    for (int role = 0; role < ColorRoleCount; role++) {
        QCOMPARE(ColorManager::placeholder(ColorRole(role)), "<" + names[role] + ">");
        const QString text = colors.getColor(ColorRole(role));
        // The light theme's icon suffix is empty, which is no colour, so this role is kept out of
        // the QColor check.
        if (role == IconThemeName)
            QVERIFY(text.isEmpty());
        else
            QVERIFY2(QColor(text).isValid(), qPrintable(text));
    }
    // Qt reads eight digits as #AARRGGBB: "#2042d75f" has alpha 0x20, not 0x5f.
    QCOMPARE(QColor(colors.getColor(ZelvoLightColor)).alpha(), 0x20);
}

void TestColorManager::setThemeSwitchesTableAndAlwaysSignals()
{
    ColorManager colors(0);
    QSignalSpy changed(&colors, &ColorManager::themeChanged);
    colors.setTheme(1);
    QCOMPARE(colors.getColor(BackgroundHoverColor), QStringLiteral("#111"));
    QCOMPARE(colors.getColor(PrimaryBackgroundColor), QStringLiteral("#292929"));
    colors.setTheme(0);
    QCOMPARE(colors.getColor(BackgroundHoverColor), QStringLiteral("#EEE"));
    colors.setTheme(0);  // the same id still announces
    QCOMPARE(changed.count(), 3);
    QCOMPARE(colors.getTheme(), 0);
}

void TestColorManager::unknownThemeKeepsOrLacksTable()
{
    ColorManager colors(1);
    QSignalSpy changed(&colors, &ColorManager::themeChanged);
    colors.setTheme(5);
    QCOMPARE(colors.getTheme(), 5);
    QCOMPARE(changed.count(), 1);
    // Id 5 is stored and announced, but the dark table chosen before stays in use.
    QCOMPARE(colors.getColor(IconThemeName), QStringLiteral("-darktheme"));

    // Built with id 5 there is no earlier table to keep, so each role gives empty text.
    ColorManager fresh(5);
    for (int role = 0; role < ColorRoleCount; role++)
        QVERIFY(fresh.getColor(ColorRole(role)).isEmpty());
}

ZELVORA_TEST_GUILESS_MAIN(TestColorManager)
#include "tst_color_manager.moc"
