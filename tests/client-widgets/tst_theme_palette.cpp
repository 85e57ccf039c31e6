// The theme's application palette: what Qt's own dialogs and every widget
// without a style sheet read. Each text role must read on the background it
// is drawn on, in both themes and in every colour group.
#include <QTest>

#include "client/utils/style/theme-palette.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/text-contrast.h"

class TestThemePalette : public QObject
{
    Q_OBJECT
private slots:
    void textsReadOnTheirBackgrounds_data()
    {
        QTest::addColumn<int>("theme");
        QTest::addColumn<int>("group");
        for (int theme : {0, 1})
            for (int group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
                QTest::addRow("theme %d, group %d", theme, group) << theme << group;
    }
    void textsReadOnTheirBackgrounds()
    {
        QFETCH(int, theme);
        QFETCH(int, group);
        const QPalette palette = themePalette(ColorManager(theme));
        const auto cg = QPalette::ColorGroup(group);
        const struct {
            QPalette::ColorRole text, background;
        } pairs[] = {
            {QPalette::WindowText, QPalette::Window},     {QPalette::Text, QPalette::Base},
            {QPalette::Text, QPalette::AlternateBase},    {QPalette::ButtonText, QPalette::Button},
            {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::ToolTipText, QPalette::ToolTipBase},
            {QPalette::PlaceholderText, QPalette::Base},  {QPalette::Link, QPalette::Window},
            {QPalette::Link, QPalette::Base},             {QPalette::BrightText, QPalette::WindowText},
        };
        for (const auto &pair : pairs) {
            const double contrast = text_contrast::ratio(palette.color(cg, pair.text).rgb(),
                                                         palette.color(cg, pair.background).rgb());
            QVERIFY2(contrast >= text_contrast::kReadable,
                     qPrintable(QStringLiteral("role %1 on %2: %3").arg(pair.text).arg(pair.background).arg(contrast)));
        }
    }

    // A window keeps its colours when it loses the focus, and the dark
    // theme is dark where Qt's dialogs draw their lists.
    void inactiveGroupAndDarkBackgrounds()
    {
        const QPalette dark = themePalette(ColorManager(1));
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            QCOMPARE(dark.color(QPalette::Inactive, QPalette::ColorRole(role)),
                     dark.color(QPalette::Active, QPalette::ColorRole(role)));
        const QPalette light = themePalette(ColorManager(0));
        QVERIFY(text_contrast::luminance(dark.color(QPalette::Base).rgb()) < 0.1);
        QVERIFY(text_contrast::luminance(light.color(QPalette::Base).rgb()) > 0.8);
        QVERIFY(text_contrast::luminance(dark.color(QPalette::Window).rgb()) < 0.1);
    }

    void unknownThemeKeepsTheStylePalette()
    {
        QCOMPARE(themePalette(ColorManager(5)), QPalette());
    }
};

ZELVORA_TEST_MAIN(TestThemePalette)
#include "tst_theme_palette.moc"
