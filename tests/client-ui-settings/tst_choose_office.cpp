// The office-open choice: the icon by file suffix, the answer and the
// stored default, and closing without an answer.
#include <QComboBox>
#include <QSettings>
#include <QToolButton>

#include "client/services/settings-manager.h"
#include "client/ui/settings/choose-office-dialog.h"
#include "client/widgets/title-widget.h"
#include "settings-test-env.h"
#include "tests/support/qt-test-main.h"

namespace {

// Drives ChooseOfficeDialog as a user would: a test opens it for a file name, finds a button by
// its caption, clicks it and then reads the dialog's result, its choice and the mode left in
// QSettings. buttonNamed returns null when no button has the text, so the tests depend on the
// exact captions. The tests share one applet that is not started, and those that depend on the
// stored mode write it before they open the dialog.
QToolButton *buttonNamed(QDialog *dialog, const QString &text)
{
    for (QToolButton *button : dialog->findChildren<QToolButton *>())
        if (button->text() == text)
            return button;
    return nullptr;
}

} // namespace

class TestChooseOffice : public QObject
{
    Q_OBJECT
private:
    SettingsTestEnv *env = nullptr;
    DrovikApplet *applet = nullptr;

    int storedMode() { return QSettings().value("Behavior/officeOpenMode").toInt(); }

private slots:
    // SettingsTestEnv sets the organisation and application names that a plain QSettings()
    // resolves to, so it is made before the applet and before a test or storedMode touches the
    // settings.
    void initTestCase()
    {
        env = new SettingsTestEnv;
        applet = new DrovikApplet;
        gApplet = applet;
    }
    void cleanupTestCase()
    {
        delete applet;
        delete env;
    }

    void iconBySuffix_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("icon");
        QTest::newRow("capital XLSX") << "Budget.XLSX" << ":/images/files_v2/file_ms_excel_office.png";
        QTest::newRow("odp") << "talk.odp" << ":/images/files_v2/file_ms_ppt_office.png";
        QTest::newRow("txt") << "notes.txt" << ":/images/files_v2/file_ms_word_office.png";
        QTest::newRow("no suffix") << "README" << ":/images/files_v2/file_ms_word_office.png";
    }
    void iconBySuffix()
    {
        QFETCH(QString, file);
        QFETCH(QString, icon);
        ChooseOfficeDialog dialog(file, applet->settingsManager(), nullptr);
        const QImage shown = buttonNamed(&dialog, "Office on this computer")->icon().pixmap(64, 64).toImage();
        // A path that loads nothing would give an empty image, and two empty images compare equal,
        // so the expected icon must exist before the pictures are compared.
        QVERIFY(!QIcon(icon).isNull());
        QCOMPARE(shown, QIcon(icon).pixmap(64, 64).toImage());
    }

    void answerAndDefault_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("picked");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("choice");
        QTest::addColumn<int>("storedAfter");
        // The box and the button answer different things: picking entry 1 stores 1 as the default,
        // while the local button makes the choice for this opening 2.
        QTest::newRow("online default, local now") << 0 << 1 << "Office on this computer" << 2 << 1;
        QTest::newRow("keep asking") << 0 << 0 << "Online office" << 1 << 0;
        // A picked value of -1 leaves the box alone: the stored 7 shows as the mode the manager
        // reports, and accepting the dialog writes 0 over it.
        QTest::newRow("stored out of range reads as ask") << 7 << -1 << "Online office" << 1 << 0;
    }
    void answerAndDefault()
    {
        QFETCH(int, stored);
        QFETCH(int, picked);
        QFETCH(QString, button);
        QFETCH(int, choice);
        QFETCH(int, storedAfter);
        QSettings().setValue("Behavior/officeOpenMode", stored);
        ChooseOfficeDialog dialog("sheet.ods", applet->settingsManager(), nullptr);
        auto *box = dialog.findChild<QComboBox *>();
        QCOMPARE(box->currentIndex(), applet->settingsManager()->getOfficeOpenMode());
        if (picked >= 0)
            box->setCurrentIndex(picked);
        dialog.show();
        buttonNamed(&dialog, button)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.choice(), choice);
        QCOMPARE(storedMode(), storedAfter);
    }

    void closingStoresNothing()
    {
        QSettings().setValue("Behavior/officeOpenMode", 0);
        ChooseOfficeDialog dialog("a.docx", applet->settingsManager(), nullptr);
        // Entry 2 differs from the stored 0, so a dialog that saved its box on closing would fail
        // the check of storedMode.
        dialog.findChild<QComboBox *>()->setCurrentIndex(2);
        dialog.show();
        emit dialog.findChild<TitleWidget *>()->closeClicked();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialog.choice(), 0);
        QCOMPARE(storedMode(), 0);

        ChooseOfficeDialog escaped("a.docx", applet->settingsManager(), nullptr);
        escaped.show();
        QTest::keyClick(&escaped, Qt::Key_Escape);
        QCOMPARE(escaped.result(), int(QDialog::Rejected));
        QCOMPARE(escaped.choice(), 0);
    }
};

ZELVORA_TEST_MAIN(TestChooseOffice)
#include "tst_choose_office.moc"
