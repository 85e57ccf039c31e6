// The share dialog against the stand-in server: the download-link page
// opened from the command channels, a link made and deleted through the
// section's controls, sections for a file, the title of an item, and the
// accordion that keeps one section open.
#include <QCheckBox>
#include <QPushButton>

#include "../client-api/api-test-env.h"
#include "client/ui/sharing/link-section.h"
#include "client/ui/sharing/share-dialog.h"

class TestShareDialog : public QObject
{
    Q_OBJECT
private:
    ApiTestEnv *env = nullptr;
    TestServer *server = nullptr;
    TestApplet *applet = nullptr;
    Account account;
    QString repoId;

private slots:
    void initTestCase()
    {
        env = new ApiTestEnv;
        server = new TestServer;
        QVERIFY(server->url.isValid());
        applet = new TestApplet(*env);
        account = Account(server->url, QString::fromLatin1(kUser), server->login());
        repoId = server->newLibrary(QStringLiteral("Photos"));
        applet->accounts()->setCurrentAccount(Account(QUrl("https://elsewhere.invalid"), "bob@x", "t"));
    }
    void cleanupTestCase()
    {
        delete applet;
        delete server;
        delete env;
    }

    void titles_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("library") << "/" << "Photos";
        QTest::newRow("file") << "/a/My file <b>x&amp;.txt" << "My file <b>x&amp;.txt";
        QTest::newRow("folder") << "/a/b/" << "b";
    }
    void titles()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        ShareDialog dialog(account, repoId, "Photos", path, false, ShareDialog::MODE_BASE);
        QCOMPARE(dialog.label_green->text(), title);
        QCOMPARE(dialog.label_green->textFormat(), Qt::PlainText);
    }

    void fileOffersDownloadAndInternalLinksOnly()
    {
        ShareDialog dialog(account, repoId, "Photos", "/a.txt", true, ShareDialog::MODE_EXTERNAL);
        for (QWidget *hidden : {dialog.mDULpage, dialog.mULpage, dialog.mUSLpage, dialog.mGSLpage})
            QVERIFY(hidden->isHidden());
        QVERIFY(!dialog.mDLpage->isHidden());
        QVERIFY(!dialog.mILpage->isHidden());
    }

    void downloadLinkThroughTheControls()
    {
        ShareDialog dialog(account, repoId, "Photos", "/a&b #1.txt", false,
                           ShareDialog::MODE_EXTERNAL_DOWNLOAD_LINK);
        dialog.show();
        QCOMPARE(dialog.mMainStack->currentWidget(), dialog.mEXTpage);
        QVERIFY(waitFor([&] { return dialog.currentSection() == ShareDialog::DOWNLOAD_LINK; }));
        LinkSection *section = dialog.linkSection(ShareDialog::DOWNLOAD_LINK);
        QVERIFY(waitFor([&] { return !section->busy(); }));
        QCOMPARE(dialog.dlControls.generate->text(), QString("Generate link"));

        BoxCloser closer;
        dialog.dlControls.usePasswd->click();
        QVERIFY(dialog.dlControls.passFirst->isVisible());
        dialog.dlControls.passFirst->setText("long-enough-pw");
        dialog.dlControls.passSecond->setText("different-pw");
        dialog.dlControls.generate->click();
        QVERIFY(waitFor([&] { return !closer.texts.isEmpty(); }));
        QCOMPARE(closer.texts.first(), QString("The passwords do not match"));

        dialog.dlControls.passSecond->setText("long-enough-pw");
        dialog.dlControls.generate->click();
        QVERIFY(waitFor([&] { return !section->link().isEmpty() && !section->busy(); }));
        QCOMPARE(dialog.mDLLink->currentText(), section->link());
        QCOMPARE(dialog.dlControls.generate->text(), QString("Delete link"));
        dialog.mDLLink->setCurrentIndex(1);
        QCOMPARE(dialog.mDLLink->currentText(), section->link() + "?dl=1");

        // Another section opens: the download section closes and its link stays its own.
        const QString link = section->link();
        dialog.openSection(ShareDialog::UPLOAD_LINK);
        QVERIFY(dialog.mDLconntent->isHidden());
        QVERIFY(waitFor([&] { return !dialog.linkSection(ShareDialog::UPLOAD_LINK)->busy(); }));
        QVERIFY(dialog.linkSection(ShareDialog::UPLOAD_LINK)->link().isEmpty());
        dialog.openSection(ShareDialog::DOWNLOAD_LINK);
        QVERIFY(waitFor([&] { return section->link() == link && !section->busy(); }));
        dialog.dlControls.generate->click(); // Delete link
        QVERIFY(waitFor([&] { return dialog.currentSection() == ShareDialog::NO_SECTION; }));
        QVERIFY(section->link().isEmpty());
        QVERIFY(closer.texts.size() == 1);
    }
};

QTEST_MAIN(TestShareDialog)
#include "tst_share_dialog.moc"
