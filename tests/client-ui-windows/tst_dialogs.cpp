// The certificate question and the about dialog: the texts a user reads,
// which answers let the connection go on (asked through the prompts the
// question is handed), and an about dialog that offers nothing to download.
// Also the window icon of dialogs and the retry link of the lists' failure
// pages.
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSslCertificate>
#include <QTest>
#include <memory>

#include "client/core/application-icon.h"
#include "client/ui/about/about-dialog.h"
#include "client/ui/certificates/cert-question.h"
#include "client/ui/certificates/ssl-confirm-dialog.h"
#include "client/ui/tabs/tab-pages.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/style/theme.h"
#include "tests/support/build-paths.h"
#include "tests/support/qt-test-main.h"
#include "tests/support/recording-window-prompts.h"
#include "ui-test-env.h"
#include "zelvora-version.h"

namespace {

// Reads a certificate from the test data. A file that cannot be opened gives a null certificate,
// which the dialog takes as "no previous one"; initTestCase() checks cert-a.pem up front so that a
// wrong data folder fails there.
QSslCertificate cert(const char *name)
{
    QFile file((QString::fromUtf8(zelvora_test_data_dir()) + "/%1").arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly))
        return QSslCertificate();
    return QSslCertificate(file.readAll());
}

// The fingerprints of cert-a.pem and cert-b.pem, which change whenever those files are replaced.
// Sixteen bytes as two digits each plus fifteen colons make the 47 characters that
// certificateTexts() checks.
const QString kFingerprintA = "FD:72:3B:B5:05:A9:0B:40:83:75:C2:CC:B1:15:C5:0C";
const QString kFingerprintB = "3B:94:E2:FB:7D:4F:A1:AE:56:EC:4F:48:B3:4B:CE:9B";

} // namespace

class TestDialogs : public QObject
{
    Q_OBJECT
private:
    UiTestEnv *env = nullptr;

private slots:
    void initTestCase()
    {
        env = new UiTestEnv;
        QVERIFY(!cert("cert-a.pem").isNull());
    }
    void cleanupTestCase() { delete env; }

    void certificateTexts_data()
    {
        QTest::addColumn<bool>("withPrevious");
        QTest::addColumn<QString>("text");
        // The question names the host alone. certificateTexts() passes an address with a port, a
        // path and a query, and none of them may appear in the text.
        const QString question = "files.example.org uses an invalid security certificate. The connection may be "
                                 "insecure. Do you want to continue?";
        QTest::newRow("changed certificate") << true
                                             << question + "\n\nCurrent RSA key fingerprint is " + kFingerprintA +
                                                    "\nPrevious RSA key fingerprint is " + kFingerprintB;
        // A null previous certificate leaves out the last line altogether instead of showing an
        // empty fingerprint.
        QTest::newRow("no previous one") << false << question + "\n\nCurrent RSA key fingerprint is " + kFingerprintA;
    }
    void certificateTexts()
    {
        QFETCH(bool, withPrevious);
        QFETCH(QString, text);
        SslConfirmDialog dialog(QUrl("https://files.example.org:8443/drovhttp/repo?x=1"), cert("cert-a.pem"),
                                withPrevious ? cert("cert-b.pem") : QSslCertificate(), nullptr);
        QCOMPARE(dialog.hintText(), text);
        QCOMPARE(dialog.windowTitle(), QString("Untrusted Connection"));
        QCOMPARE(kFingerprintA.size(), 47);
    }

    void hostIsPlainText()
    {
        SslConfirmDialog dialog(QUrl("https://files.example.org/"), cert("cert-a.pem"), QSslCertificate(), nullptr);
        // The host is part of the label's text. As plain text, markup characters in it are shown
        // as they are and cannot alter how the question looks.
        QCOMPARE(dialog.findChild<QLabel *>("mHint")->textFormat(), Qt::PlainText);
    }

    void answers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("remember");
        QTest::newRow("yes") << "yes" << false << int(QDialog::Accepted) << false;
        QTest::newRow("yes, remembered") << "yes" << true << int(QDialog::Accepted) << true;
        // The tick is reported whatever the answer, so a refusal can be remembered just like a
        // consent. Whoever uses rememberChoice() has to look at the result as well.
        QTest::newRow("no") << "no" << true << int(QDialog::Rejected) << true;
        QTest::newRow("escape counts as no") << "escape" << true << int(QDialog::Rejected) << true;
    }
    void answers()
    {
        QFETCH(QString, how);
        QFETCH(bool, tick);
        QFETCH(int, result);
        QFETCH(bool, remember);
        SslConfirmDialog dialog(QUrl("https://files.example.org/"), cert("cert-a.pem"), cert("cert-b.pem"), nullptr);
        // exec() does not return until the dialog closes, so the answer has to be arranged
        // beforehand. A timer of 0 ms fires once the dialog's own event loop is running.
        QTimer::singleShot(0, &dialog, [&] {
            dialog.rememberBox()->setChecked(tick);
            if (how == "yes")
                dialog.yesButton()->click();
            else if (how == "no")
                dialog.noButton()->click();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(dialog.exec(), result);
        QCOMPARE(dialog.rememberChoice(), remember);
    }

    // On first contact the question goes to the prompts the window is handed
    // (an applet's box would wait here for a click): yes is remembered, no
    // refuses, and so does having no one to ask.
    void firstContactAsksTheHandedPrompts_data()
    {
        QTest::addColumn<bool>("withPrompts");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("expected");
        QTest::newRow("yes") << true << true << int(CertAnswer::AcceptAndRemember);
        QTest::newRow("no") << true << false << int(CertAnswer::Reject);
        // The recorded answer is yes here on purpose: the prompts exist but are not handed over,
        // so the refusal can only come from having no one to ask.
        QTest::newRow("no prompts") << false << true << int(CertAnswer::Reject);
    }
    void firstContactAsksTheHandedPrompts()
    {
        QFETCH(bool, withPrompts);
        QFETCH(bool, yes);
        QFETCH(int, expected);
        RecordingWindowPrompts prompts;
        prompts.recorded.answer = yes;
        WindowServices services;
        if (withPrompts)
            services.prompts = &prompts;
        CertQuestion question;
        question.url = QUrl("https://files.example.org/");
        question.presented = cert("cert-a.pem");
        question.errors = "The certificate is self-signed";
        // A list instead of a single value, so that the comparison also fails when the callback
        // runs twice or not at all. It is read straight after the call, so the answer has to
        // arrive before askCertificateTrust() returns.
        QList<int> answers;
        askCertificateTrust(services, question, [&](CertAnswer answer) { answers << int(answer); });
        QCOMPARE(answers, QList<int>{expected});
        QCOMPARE(prompts.recorded.texts("detailedYesOrNo").size(), withPrompts ? 1 : 0);
        // The reason must come first in the details, on a line of its own. Without prompts nothing
        // is recorded, and first() on an empty list is not allowed.
        if (withPrompts)
            QVERIFY(prompts.recorded.details().first().startsWith("The certificate is self-signed\n"));
    }

    void aboutOffersNoDownload()
    {
        int checks = 0;
        // The dialog gets its update check as a function; counting the calls tells closing with OK
        // (none) from asking for a check (one).
        AboutDialog dialog([&] { checks++; });
        QCOMPARE(dialog.windowTitle(), QString("About Zelvora"));
        QCOMPARE(dialog.versionLabel()->text(), QString("<h2>Zelvora Sync Client " ZELVORA_VERSION "</h2>"));
        // isHidden() and not !isVisible(): before the dialog is shown no child is visible, so the
        // latter would hold for every button. isHidden() is true here because the button itself
        // was hidden.
        QVERIFY(dialog.checkUpdatesButton()->isHidden());
        // The mask includes the stay-on-top flag while the expected value does not, so the
        // comparison also proves that the window does not stay above others.
        QCOMPARE(dialog.windowFlags() & (Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
                 Qt::Window | Qt::FramelessWindowHint);
        dialog.show();
        dialog.okButton()->click();
        QVERIFY(!dialog.isVisible());
        QCOMPARE(checks, 0);
        // The check it is handed (the applet's) asks; the dialog closes.
        dialog.show();
        // Called directly, since the button for it is hidden and a user could not click it.
        dialog.checkUpdate();
        QCOMPARE(checks, 1);
        QVERIFY(!dialog.isVisible());
    }

    // Windows that set no icon of their own, Qt's dialogs among them, show
    // the applet's icon once start-up has set it on the application.
    void dialogsShowTheApplicationIcon()
    {
        // Has to run before the windows are asked: a widget without an icon of its own answers
        // windowIcon() with the application's.
        setApplicationWindowIcon();
        const QImage expected = QIcon(QStringLiteral(":/images/zelvora.png")).pixmap(32).toImage();
        QVERIFY(!expected.isNull());
        QDialog plain;
        // The information symbol is drawn inside the box and is separate from its window icon.
        QMessageBox box(QMessageBox::Information, QStringLiteral("Zelvora"), QStringLiteral("Done."));
        QFileDialog files;
        // The casts give the list a single element type; three different pointer types could not
        // be deduced together.
        for (QWidget *window : {static_cast<QWidget *>(&plain), static_cast<QWidget *>(&box),
                                static_cast<QWidget *>(&files)}) {
            const QIcon icon = window->windowIcon();
            QVERIFY2(!icon.isNull(), window->metaObject()->className());
            // QIcon has no comparison of its own, so the drawn pixels are compared at one size.
            QCOMPARE(icon.pixmap(32).toImage(), expected);
        }
    }

    // The retry link of a failure page is drawn in the theme's link colour
    // and stands out from the page in both themes.
    void retryLinkInTheThemesLinkColour_data()
    {
        QTest::addColumn<int>("theme");
        QTest::newRow("light") << 0;
        QTest::newRow("dark") << 1;
    }
    void retryLinkInTheThemesLinkColour()
    {
        QFETCH(int, theme);
        env->setTheme(theme);
        QLabel *label = nullptr;
        // The page is created without a parent, so the test has to own it; the label belongs to
        // the page and goes with it.
        std::unique_ptr<QWidget> page(createLabelPage(QStringLiteral("loadingFailedText"), &label));
        label->setText(retryLink(QStringLiteral("retry")));
        page->resize(240, 80);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        // In this format pixel() returns full opacity, as rgb() does for the theme's colour, so
        // the two can be compared directly.
        const QImage picture = page->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb link = themeColor(AccentTextColor).rgb();
        // Close to the corner, away from the text, which gives the page's own colour as drawn.
        const QRgb background = picture.pixel(2, 2);
        bool drawnInLinkColour = false;
        // One exact match is enough and ends both loops. Smoothed edges of the letters blend with
        // the background, so most text pixels may differ from the pure colour.
        for (int y = 0; y < picture.height() && !drawnInLinkColour; ++y)
            for (int x = 0; x < picture.width() && !drawnInLinkColour; ++x)
                drawnInLinkColour = picture.pixel(x, y) == link;
        QVERIFY(drawnInLinkColour);
        QVERIFY(text_contrast::ratio(link, background) >= text_contrast::kReadable);
        // The environment is shared, so the light theme is put back for whatever runs next.
        env->setTheme(0);
    }
};

ZELVORA_TEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
