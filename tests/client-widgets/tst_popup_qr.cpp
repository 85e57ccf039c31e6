#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include "client/widgets/popup.h"
#include "client/widgets/qr-dialog.h"
#include "tests/support/qt-test-main.h"
#include "widget-test-env.h"

namespace {

PopUp* findPopup()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<PopUp*>(widget))
            return popup;
    return nullptr;
}

} // namespace

class TestPopupQr : public QObject
{
    Q_OBJECT
private slots:
    void popupIsAHiddenToolWindow();
    void popupWithoutAnchorCentresOnAvailableArea();
    void popupLeavesItsAnchorOpen();
    void longTextWrapsShortTextStaysOneLine();
    void onlyTheFadeOutEndHides();
    void qrImageFillsLabelAndCloseRejects();
    void rightClickCopiesWithoutToast();
    void copyButtonCopiesToastsAndStaysOpen();
    void copyButtonHoverInThemeColour();
};

void TestPopupQr::popupIsAHiddenToolWindow()
{
    PopUp popup(nullptr);
    QVERIFY(!popup.isVisible());
    QCOMPARE(popup.objectName(), QStringLiteral("PopUpWindow"));
    QVERIFY(popup.windowFlags() & Qt::Tool);
    QVERIFY(popup.windowFlags() & Qt::FramelessWindowHint);
    // Nothing of the applet asks to stay above other programs.
    QVERIFY(!(popup.windowFlags() & Qt::WindowStaysOnTopHint));
    // Never takes the focus (the offscreen platform activates every window
    // it shows, so only the request can be checked here).
    QVERIFY(popup.testAttribute(Qt::WA_ShowWithoutActivating));
    QVERIFY(popup.testAttribute(Qt::WA_TranslucentBackground));
}

void TestPopupQr::popupWithoutAnchorCentresOnAvailableArea()
{
    PopUp popup(nullptr);
    popup.setPopupText(QStringLiteral("Link copied"));
    popup.show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(popup.pos(), QPoint(area.x() + area.width() / 2 - popup.width() / 2,
                                 area.y() + area.height() / 2 - popup.height() / 2));
    QVERIFY(popup.isVisible());
    QVERIFY(popup.width() > popup.findChild<QLabel*>()->sizeHint().width());
}

// The anchor only places the toast: it stays open while the toast holds and
// fades, and a toast whose window goes goes with it.
void TestPopupQr::popupLeavesItsAnchorOpen()
{
    auto* anchor = new QWidget;
    anchor->setGeometry(200, 150, 400, 300);
    anchor->show();
    QVERIFY(QTest::qWaitForWindowExposed(anchor));
    QPointer<PopUp> popup = new PopUp(anchor);
    popup->setPopupText(QStringLiteral("Moved"));
    popup->show();
    // The anchor's pos() is its frame's screen position.
    QCOMPARE(popup->pos(), QPoint(anchor->pos().x() + 200 - popup->width() / 2,
                                  anchor->pos().y() + 150 - popup->height() / 2));
    QTRY_COMPARE(popup->getPopupOpacity(), 1.0f);                       // faded in
    QTRY_VERIFY_WITH_TIMEOUT(popup->getPopupOpacity() < 1.0f, 3000);  // the hold is over
    QVERIFY(anchor->isVisible());
    QVERIFY(popup->isVisible());

    delete anchor;  // while the toast fades
    QTRY_VERIFY(popup.isNull());
}

void TestPopupQr::longTextWrapsShortTextStaysOneLine()
{
    PopUp popup(nullptr);
    QLabel* label = popup.findChild<QLabel*>();
    popup.setPopupText(QStringLiteral("Link copied"));
    const int oneLine = popup.height();
    QVERIFY(popup.width() < 300);

    popup.setPopupText(QString(QStringLiteral("a long confirmation sentence ")).repeated(12));
    QVERIFY(label->wordWrap());
    QVERIFY2(popup.width() < 600, qPrintable(QString::number(popup.width())));
    QVERIFY(popup.height() > oneLine);

    // A short text after a long one shrinks back to one line.
    popup.setPopupText(QStringLiteral("Done"));
    QVERIFY(!label->wordWrap());
    QCOMPARE(popup.height(), oneLine);
}

void TestPopupQr::onlyTheFadeOutEndHides()
{
    PopUp popup(nullptr);
    popup.setPopupText(QStringLiteral("Done"));
    popup.show();
    QTRY_COMPARE(popup.getPopupOpacity(), 1.0f);  // fade-in finished
    QVERIFY(popup.isVisible());
    popup.setPopupOpacity(0.5f);
    popup.hide();
    QVERIFY(!popup.isVisible());
}

void TestPopupQr::qrImageFillsLabelAndCloseRejects()
{
    QRDialog dialog(nullptr);
    dialog.setQRImage(checkerImage(160, 10));
    auto* label = dialog.findChild<QLabel*>("label");
    QCOMPARE(label->geometry(), QRect(48, 40, 160, 160));
    QCOMPARE(label->pixmap().size(), QSize(160, 160));
    dialog.open();
    QTest::mouseClick(dialog.findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TestPopupQr::rightClickCopiesWithoutToast()
{
    QApplication::clipboard()->clear();
    QRDialog dialog(nullptr);
    dialog.setQRImage(checkerImage(160, 10));
    dialog.show();
    QTest::mouseClick(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    QVERIFY(QApplication::clipboard()->image().isNull());
    QTest::mouseClick(&dialog, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QCOMPARE(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), checkerImage(160, 10));
    QVERIFY(!findPopup()->isVisible());
    QTest::qWait(1100);
    QVERIFY(dialog.isVisible());
}

void TestPopupQr::copyButtonCopiesToastsAndStaysOpen()
{
    QApplication::clipboard()->clear();
    QRDialog dialog(nullptr);
    dialog.setQRImage(checkerImage(160, 10));
    dialog.show();
    QTest::mouseClick(dialog.findChild<QPushButton*>("copyBtn"), Qt::LeftButton);
    QCOMPARE(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), checkerImage(160, 10));
    PopUp* popup = findPopup();
    QVERIFY(popup && popup->isVisible());
    QCOMPARE(popup->findChild<QLabel*>()->text(), QStringLiteral("The QR code has been copied to the clipboard"));
    QTRY_COMPARE(popup->getPopupOpacity(), 1.0f);
    QTRY_VERIFY_WITH_TIMEOUT(popup->getPopupOpacity() < 1.0f, 3000);  // fading out
    QVERIFY(dialog.isVisible());
}

// Under the pointer the copy button fills with the theme's hover colour: a
// fixed light fill hid the dark theme's light copy icon.
void TestPopupQr::copyButtonHoverInThemeColour()
{
    ThemeScope theme;
    QRDialog dialog(nullptr);
    dialog.setQRImage(checkerImage(160, 10));
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    auto* copy = dialog.findChild<QPushButton*>("copyBtn");
    QTest::mouseMove(copy, QPoint(16, 16));
    QTest::qWait(20);
    for (const int dark : {1, 0}) {
        theme.colors()->setTheme(dark);
        // Inside the ring, left of the icon in the middle.
        const QColor fill = copy->grab().toImage().pixelColor(5, 16);
        QVERIFY2(fill == themeColor(BackgroundHoverColor), qPrintable(QString("theme %1: %2").arg(dark).arg(fill.name())));
    }
}

ZELVORA_TEST_MAIN(TestPopupQr)
#include "tst_popup_qr.moc"
