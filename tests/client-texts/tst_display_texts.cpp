/*
 * Checks texts and measures meant for display: ages of timestamps, file sizes, shortened strings,
 * text widths and the style sheet of a scroll bar. The time zone is set to UTC before the first
 * test, and most time checks pass a fixed now, so the expected dates hold on other machines. Width
 * checks compare the helpers with one another instead of with pixel counts, since fonts differ.
 */
#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>
#include <ctime>

#include "client/utils/display-texts.h"
#include "client/utils/scrollbar-style.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/utils/text-metrics.h"
#include "tests/support/qt-test-main.h"

namespace {
// A fixed "now" with a fraction of a second, so rounding shows.
const qint64 kNowMsecs = 1700000000500;
// Integer division drops the half second: 1700000000500 / 1000 = 1700000000, which is 2023-11-14
// 22:13:20 UTC.
const qint64 kNowSecs = kNowMsecs / 1000;
const qint64 kDay = 86400;
}

class TestDisplayTexts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void relativeTime_data();
    void relativeTime();
    void relativeTimeFull();
    void timestampText();
    void readableFileSize_data();
    void readableFileSize();
    void truncateWithEllipsis();
    void elideText();
    void boundedWidth();
    void scrollBarHandle_data();
    void scrollBarHandle();
};

void TestDisplayTexts::initTestCase()
{
    qputenv("TZ", "UTC");
    // Makes the C library read TZ again; in another zone the expected clock times would shift.
    tzset();
}

void TestDisplayTexts::relativeTime_data()
{
    QTest::addColumn<qint64>("ageSecs");
    QTest::addColumn<QString>("text");
    // A cell must have exactly the type of its column, hence the qint64 casts on plain numbers.
    QTest::newRow("now") << qint64(0) << "Just now";
    // A negative age is a time ahead of now and must not turn into a negative count.
    QTest::newRow("future") << qint64(-3600) << "Just now";
    QTest::newRow("59 s") << qint64(59) << "Just now";
    QTest::newRow("60 s") << qint64(60) << "1 minute ago";
    // Units are cut, not rounded: 119 / 60 gives 1, and 120 is the first age with a plural.
    QTest::newRow("119 s") << qint64(119) << "1 minute ago";
    QTest::newRow("120 s") << qint64(120) << "2 minutes ago";
    QTest::newRow("3599 s") << qint64(3599) << "59 minutes ago";
    QTest::newRow("1 h") << qint64(3600) << "1 hour ago";
    QTest::newRow("2 h") << qint64(7200) << "2 hours ago";
    QTest::newRow("86399 s") << qint64(86399) << "23 hours ago";
    QTest::newRow("1 day") << kDay << "1 day ago";
    QTest::newRow("2 days") << 2 * kDay << "2 days ago";
    // 13 * 86400 + 82800 = 1206000 seconds, still short of the 1209600 that make 14 days. From
    // exactly 14 days on, the date replaces the age.
    QTest::newRow("13 d 23 h") << 13 * kDay + 23 * 3600 << "13 days ago";
    QTest::newRow("14 days") << 14 * kDay
                             << QDateTime::fromSecsSinceEpoch(kNowSecs - 14 * kDay).toString("yyyy-MM-dd");
    QTest::newRow("a year") << 365 * kDay << "2022-11-14";
}

void TestDisplayTexts::relativeTime()
{
    QFETCH(qint64, ageSecs);
    QFETCH(QString, text);
    // Now is half a second past kNowSecs, so the row for 59 s really has an age of 59.5 s.
    // Rounding that to 60 would wrongly give 1 minute.
    QCOMPARE(relativeTimeTextAt(kNowSecs - ageSecs, false, kNowMsecs), text);
}

void TestDisplayTexts::relativeTimeFull()
{
    QCOMPARE(relativeTimeTextAt(kNowSecs + 10, true, kNowMsecs), QString("Just now"));
    // With true as the second argument, a past time is written out in full: 22:13:20 less 120
    // seconds is 22:11:20, where the short form would say 2 minutes ago.
    QCOMPARE(relativeTimeTextAt(kNowSecs - 120, true, kNowMsecs), QString("2023-11-14 22:11"));
    // This variant reads the real clock. A time 60 seconds ahead leaves room for a slow run before
    // it would become past.
    QCOMPARE(relativeTimeText(QDateTime::currentSecsSinceEpoch() + 60), QString("Just now"));
}

void TestDisplayTexts::timestampText()
{
    QCOMPARE(timestampToText(kNowSecs), QString("22:13:20 | 14.11.2023"));
}

void TestDisplayTexts::readableFileSize_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0 B";
    QTest::newRow("999") << qint64(999) << "999 B";
    QTest::newRow("1000") << qint64(1000) << "1 kB";
    QTest::newRow("1499") << qint64(1499) << "1 kB";
    // Kilobytes have no decimals: 1.499 becomes 1 and 1.5 becomes 2. From MB on there is one
    // decimal.
    QTest::newRow("1500 rounds") << qint64(1500) << "2 kB";
    // 999.999 kB would round to 1000 kB, so the unit has to be chosen with the rounding in mind,
    // not by size < 1000000 alone.
    QTest::newRow("999999 rounds up to the next unit") << qint64(999999) << "1.0 MB";
    QTest::newRow("1000000") << qint64(1000000) << "1.0 MB";
    QTest::newRow("1234567") << qint64(1234567) << "1.2 MB";
    QTest::newRow("999999999 rounds up to the next unit") << qint64(999999999) << "1.0 GB";
    QTest::newRow("5e9") << qint64(5000000000) << "5.0 GB";
    QTest::newRow("terabytes") << qint64(12345000000000) << "12.3 TB";
    QTest::newRow("beyond TB stays TB") << qint64(5000000000000000) << "5000.0 TB";
}

void TestDisplayTexts::readableFileSize()
{
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(::readableFileSize(size), text);
    QCOMPARE(::readableFileSize(quint64(size)), text);
}

void TestDisplayTexts::truncateWithEllipsis()
{
    const QString thirty(30, QLatin1Char('x'));
    QCOMPARE(::truncateWithEllipsis(thirty, 30), thirty);
    // The limit counts the characters kept, not the dots: 31 characters with a limit of 30 give a
    // text of 33.
    QCOMPARE(::truncateWithEllipsis(thirty + "y", 30), thirty + "...");
    QCOMPARE(::truncateWithEllipsis(QString(), 0), QString());
}

void TestDisplayTexts::elideText()
{
    const QFont font;
    const QString text = QStringLiteral("A fairly long file name.docx");
    const int full = textWidthInFont(text, font);
    // A width exactly equal to the room still fits, so the text comes back unshortened.
    QCOMPARE(::elideText(text, font, full), text);
    // The dots are returned even when they are wider than the room; the result is never empty
    // here.
    QCOMPARE(::elideText(text, font, 0), QString("..."));

    const int room = full / 2;
    const QString elided = ::elideText(text, font, room);
    QVERIFY(elided.endsWith("..."));
    const QString prefix = elided.chopped(3);
    QVERIFY(text.startsWith(prefix));
    QVERIFY(textWidthInFont(elided, font) <= room);
    // The longest such prefix: one more character no longer fits.
    QVERIFY(textWidthInFont(text.left(prefix.size() + 1) + "...", font) > room);
}

void TestDisplayTexts::boundedWidth()
{
    const QFont font;
    const int width = textWidthInFont("hello", font);
    QVERIFY(width > 0);
    QCOMPARE(boundedTextWidth("hello", font, width + 10), width);
    // One pixel less than the text needs: the limit itself is returned. The helper gives the
    // smaller of the two widths.
    QCOMPARE(boundedTextWidth("hello", font, width - 1), width - 1);
    QVERIFY(textHeightInFont("hello", font) > 0);
    QCOMPARE(changeFontPixelSize(font, 17).pixelSize(), 17);
}

void TestDisplayTexts::scrollBarHandle_data()
{
    QTest::addColumn<int>("theme");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("colour");
    QTest::newRow("light, scrolls") << 0 << 10 << "#DBDBDB";
    // With a range of 0 to 0 there is nothing to scroll, and the handle takes a second colour of
    // the same theme.
    QTest::newRow("light, still") << 0 << 0 << "#FFFFFF";
    QTest::newRow("dark, scrolls") << 1 << 10 << "#ADADAD";
    QTest::newRow("dark, still") << 1 << 0 << "#292929";
}

void TestDisplayTexts::scrollBarHandle()
{
    QFETCH(int, theme);
    QFETCH(int, maximum);
    QFETCH(QString, colour);
    ColorManager colors(theme);
    setThemeColorManager(&colors);
    QScrollBar bar;
    bar.setRange(0, maximum);
    applyScrollBarHandleStyle(&bar);
    // The manager is a local object and the theme holds a plain pointer to it. The pointer is
    // reset before QCOMPARE, since a failing comparison returns at once and would leave it
    // pointing at a destroyed object.
    setThemeColorManager(nullptr);
    QCOMPARE(bar.styleSheet(),
             QString("QScrollBar::handle {background: %1;border: 0px;border-radius: 4px;"
                     "min-width: 8px;min-height: 16px;max-width: 8px;}").arg(colour));
}

ZELVORA_TEST_MAIN(TestDisplayTexts)
#include "tst_display_texts.moc"
