/*
 * Drives two question dialogs through their child widgets, found by object name, and checks the
 * result codes, which parts are visible and how the window is sized around its message. Each test
 * builds its own box, so they share no state and can run in any order. For the width tests,
 * messageOfWidth grows a text on a hidden probe label and naturalWidth measures it again, which
 * gives the numbers the box's real size is compared with.
 */
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "client/widgets/yes-no-box.h"
#include "client/widgets/yes-no-cancel-box.h"
#include "tests/support/qt-test-main.h"

namespace {

// Uses open() rather than exec(), because exec() would block in its own event loop and the click
// could never be sent. A missing button gives -1, which equals none of the expected results, so
// the comparison fails instead of the program crashing.
template <typename Box>
int clickAndResult(Box& box, const char* button)
{
    box.open();
    auto* target = box.template findChild<QPushButton*>(button);
    if (!target)
        return -1;
    QTest::mouseClick(target, Qt::LeftButton);
    return box.result();
}

// The natural width of a label with this text; a child label, since Qt caps
// top-level widgets at part of the screen.
int naturalWidth(const QString& text, const QString& styleSheet = QString())
{
    // The parent is declared first so that the probe is destroyed first and removes itself from
    // the parent, which then does not delete it a second time.
    QWidget parent;
    QLabel probe(text, &parent);
    probe.setStyleSheet(styleSheet);
    probe.adjustSize();
    return probe.width();
}

// A message whose natural label width (with the box's label style) is at
// least the given width.
QString messageOfWidth(YesNoBox& box, int width)
{
    QWidget parent;
    QLabel probe(&parent);
    probe.setStyleSheet(box.findChild<QLabel*>("label")->styleSheet());
    QString text;
    // The text grows by one word at a time and always holds at least one, so the result may be
    // wider than asked for by up to a word.
    do {
        text += QStringLiteral("word ");
        probe.setText(text);
        probe.adjustSize();
    } while (probe.width() < width);
    return text;
}

} // namespace

class TestQuestionBoxes : public QObject
{
    Q_OBJECT
private slots:
    void results_data();
    void results();
    void escapeRejects();
    void singleButtonNoticeShowsIconAndOneButton();
    void questionNeverShowsIcon();
    void yesNoWidthFollowsMessage_data();
    void yesNoWidthFollowsMessage();
    void yesNoResizeKeepsRoundedOutline();
    void yesNoCancelSizeAndMask();
};

void TestQuestionBoxes::results_data()
{
    // The box type is a template argument of clickAndResult and cannot come from a data row, so a
    // flag picks the branch in results().
    QTest::addColumn<bool>("threeButtons");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("yes") << false << "mOkBtn" << int(QMessageBox::Yes);
    QTest::newRow("no") << false << "no_btn" << int(QMessageBox::No);
    // Closing is not an answer, and never a yes.
    QTest::newRow("close button") << false << "closeButton" << int(QDialog::Rejected);
    // The prefix keeps these row names different from those of the two-button box.
    QTest::newRow("3: yes") << true << "mOkBtn" << int(QMessageBox::Yes);
    QTest::newRow("3: no") << true << "no_btn" << int(QMessageBox::No);
    QTest::newRow("3: cancel") << true << "cancel_btn" << int(QMessageBox::Cancel);
}

void TestQuestionBoxes::results()
{
    QFETCH(bool, threeButtons);
    QFETCH(QString, button);
    QFETCH(int, result);
    if (threeButtons) {
        YesNoCancelBox box(nullptr);
        QCOMPARE(clickAndResult(box, qPrintable(button)), result);
    } else {
        YesNoBox box(nullptr, false, false);
        QCOMPARE(clickAndResult(box, qPrintable(button)), result);
    }
}

void TestQuestionBoxes::escapeRejects()
{
    // The box is also hidden by the key, not just given a result.
    YesNoBox box(nullptr, true, true);
    box.open();
    QTest::keyClick(&box, Qt::Key_Escape);
    QCOMPARE(box.result(), int(QDialog::Rejected));
    QVERIFY(!box.isVisible());
}

void TestQuestionBoxes::singleButtonNoticeShowsIconAndOneButton()
{
    // With both flags true the icon shows and the no button is hidden. With the second one false,
    // as in questionNeverShowsIcon, it is the other way round.
    YesNoBox box(nullptr, true, true);
    QPixmap icon(50, 50);
    icon.fill(Qt::blue);
    box.setIcon(icon);
    box.setYesButtonText(QStringLiteral("OK"));
    box.setText(QStringLiteral("Saved."));
    box.show();
    // isVisible() is true only when the parents are shown too, so the box must be on screen before
    // its children are asked.
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    auto* ok = box.findChild<QPushButton*>("mOkBtn");
    QVERIFY(box.findChild<QLabel*>("iconLabel")->isVisible());
    QVERIFY(!box.findChild<QPushButton*>("no_btn")->isVisible());
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    // Alone in the middle of its row (the row keeps a 50 px right margin).
    const int rowLeft = box.findChild<QLabel*>("label")->geometry().left();
    const int centre = ok->geometry().center().x();
    // The label spans the row, and half of its width less the margin gives the middle. A 360 px
    // label starting at x = 70 gives 70 + (360 - 50) / 2 = 225.
    const int rowCentre = rowLeft + (box.findChild<QLabel*>("label")->width() - 50) / 2;
    QVERIFY2(qAbs(centre - rowCentre) <= 30, qPrintable(QString("%1 vs %2").arg(centre).arg(rowCentre)));
    QCOMPARE(box.windowFlags(), Qt::Window | Qt::FramelessWindowHint);
}

void TestQuestionBoxes::questionNeverShowsIcon()
{
    YesNoBox box(nullptr, true, false);
    box.setNoButtonText(QStringLiteral("Cancel"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(!box.findChild<QLabel*>("iconLabel")->isVisible());
    QVERIFY(box.findChild<QPushButton*>("no_btn")->isVisible());
    QCOMPARE(box.findChild<QPushButton*>("no_btn")->text(), QStringLiteral("Cancel"));
    QVERIFY(box.findChild<QLabel*>("label")->styleSheet().isEmpty());
}

void TestQuestionBoxes::yesNoWidthFollowsMessage_data()
{
    QTest::addColumn<int>("natural");  // the message's natural label width
    // 140 px are added around the label. 100 gives 240, raised to the minimum of 500; 450 gives
    // about 590, used as it is; 600 gives 740, cut to 640 with the text wrapped.
    QTest::newRow("short") << 100;
    QTest::newRow("medium") << 450;
    QTest::newRow("long, wrapped") << 600;
}

void TestQuestionBoxes::yesNoWidthFollowsMessage()
{
    QFETCH(int, natural);
    YesNoBox box(nullptr, false, false);
    const QString text = messageOfWidth(box, natural);
    const int labelWidth = naturalWidth(text);
    box.setText(text);
    auto* label = box.findChild<QLabel*>("label");
    // The limit is tested before the minimum is applied, and a sum of exactly 640 does not wrap
    // yet.
    const int expected = labelWidth + 140 > 640 ? 640 : qMax(500, labelWidth + 140);
    QCOMPARE(box.width(), expected);
    QCOMPARE(label->width(), expected - 140);
    QCOMPARE(label->wordWrap(), labelWidth + 140 > 640);
    QCOMPARE(box.height(), label->height() + 130);
    // A wrapped text needs at least two lines. With a 16 px font height the label must be taller
    // than 30 px.
    if (label->wordWrap())
        QVERIFY(label->height() > 2 * label->fontMetrics().height() - 2);  // the height follows the wrapped text
}

void TestQuestionBoxes::yesNoResizeKeepsRoundedOutline()
{
    YesNoBox box(nullptr, false, false);
    box.setText(QStringLiteral("Delete the library?"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.resize(600, 220);
    // The window system may deliver the resize later, so the mask is polled until it has the new
    // size.
    QTRY_COMPARE(box.mask().boundingRect(), QRect(0, 0, 600, 220));
    QVERIFY(!box.mask().contains(QPoint(0, 0)));
    // Changing window flags hides a widget in Qt, so this would catch a resize that sets them
    // again.
    QVERIFY(box.isVisible());
}

void TestQuestionBoxes::yesNoCancelSizeAndMask()
{
    YesNoCancelBox box(nullptr);
    QCOMPARE(box.windowFlags() & Qt::FramelessWindowHint, Qt::WindowFlags());  // masked only from setText on
    auto* label = box.findChild<QLabel*>("label");
    box.setText(QStringLiteral("Keep the local changes?"));
    // Computed after setText, which sizes the label. A 200 x 20 label gives max(480, 340) = 480 by
    // 20 + 130 = 150.
    const QSize expected(qMax(480, label->width() + 140), label->height() + 130);
    QCOMPARE(box.size(), expected);
    QCOMPARE(box.mask().boundingRect(), QRect(QPoint(0, 0), expected));
    QCOMPARE(box.windowFlags(), Qt::Window | Qt::FramelessWindowHint);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.resize(expected + QSize(100, 50));
    // Waiting for the new size first makes sure the resize has happened. Otherwise the unchanged
    // mask below would prove nothing.
    QTRY_COMPARE(box.size(), expected + QSize(100, 50));
    // Unlike YesNoBox, this box keeps the mask made by setText when it is resized.
    QCOMPARE(box.mask().boundingRect(), QRect(QPoint(0, 0), expected));
}

ZELVORA_TEST_MAIN(TestQuestionBoxes)
#include "tst_question_boxes.moc"
