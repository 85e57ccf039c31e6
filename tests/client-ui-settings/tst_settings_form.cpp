// The settings window without a daemon: the form's tree, the pages and
// their buttons, the network page's fields and checks, the folder rules,
// resizing and closing.
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>

#include "client/services/settings-manager.h"
#include "client/ui/settings/choose-office-dialog.h"
#include "client/ui/settings/settings-dialog.h"
#include "client/ui/settings/settings-paths.h"
#include "client/utils/config-dir.h"
#include "client/widgets/custom-size-grip.h"
#include "client/widgets/password-edit.h"
#include "settings-test-env.h"
#include "tests/support/qt-test-main.h"

// Checks the settings window on an applet that is not started, so what is compared comes from the
// form, the client's own settings and the path helpers. One dialog, owned by the applet, serves
// nearly all tests and keeps its page and field texts from one to the next, which makes the order
// of the test functions matter. cleanup hides it after each test, so the next show() is a real
// showing again. Stored values are placed in or read from QSettings directly, and a BoxAnswerer
// closes the message boxes of the proxy checks.
class TestSettingsForm : public QObject
{
    Q_OBJECT
private:
    SettingsTestEnv *env = nullptr;
    DrovikApplet *applet = nullptr;
    SettingsDialog *dialog = nullptr;

    // The nine widgets that apply to an HTTP or SOCKS proxy only, labels included, so that no
    // caption stays behind without its field.
    QList<QWidget *> proxyDetails() const
    {
        return {dialog->mProxyHostLabel,     dialog->mProxyHost,          dialog->mProxyPortLabel,
                dialog->mProxyPort,          dialog->mProxyRequirePassword, dialog->mProxyUsernameLabel,
                dialog->mProxyUsername,      dialog->mProxyPasswordLabel, dialog->mProxyPassword};
    }

private slots:
    // The environment comes first because it sets the names under which QSettings stores. The
    // dialog belongs to the applet and goes with it, so cleanupTestCase does not delete it.
    void initTestCase()
    {
        env = new SettingsTestEnv;
        applet = new DrovikApplet;
        gApplet = applet;
        dialog = applet->settingsDialog();
        QVERIFY(dialog);
    }
    void cleanupTestCase()
    {
        delete applet;
        delete env;
    }
    void cleanup() { dialog->hide(); }

    void formTree()
    {
        QDialog named;
        named.setObjectName("Preset");
        Ui::SettingsDialog form;
        // Two forms are built on bare dialogs: one that already has a name, which setupUi must
        // keep, and one without, which gets the default name.
        form.setupUi(&named);
        QCOMPARE(named.objectName(), QString("Preset"));
        QDialog unnamed;
        Ui::SettingsDialog other;
        other.setupUi(&unnamed);
        QCOMPARE(unnamed.objectName(), QString("SettingsDialog"));

        // The proxy grid: row 0 empty, method, host and port from row 1,
        // fixed gaps around the password box.
        QGridLayout *grid = form.proxyGrid;
        // itemAtPosition gives null for an empty cell, so both columns of row 0 must hold nothing.
        for (int column = 0; column < 2; ++column)
            QVERIFY(!grid->itemAtPosition(0, column));
        QCOMPARE(grid->itemAtPosition(1, 1)->widget(), form.mProxyMethodComboBox);
        QCOMPARE(grid->itemAtPosition(2, 1)->widget(), form.mProxyHost);
        QCOMPARE(grid->itemAtPosition(3, 1)->widget(), form.mProxyPort);
        QCOMPARE(grid->itemAtPosition(4, 1)->spacerItem()->sizeHint().height(), 20);
        QCOMPARE(grid->itemAtPosition(5, 1)->widget(), form.mProxyRequirePassword);
        QCOMPARE(grid->itemAtPosition(6, 1)->spacerItem()->sizeHint().height(), 10);

        // Focus follows creation: upload (lower row) before download.
        QWidgetList chain;
        // The focus chain is a ring, so the walk ends when it arrives back at the dialog it
        // started from.
        for (QWidget *w = unnamed.nextInFocusChain(); w != &unnamed; w = w->nextInFocusChain())
            chain << w;
        QVERIFY(chain.contains(other.mUploadSpinBox));
        QVERIFY(chain.indexOf(other.mUploadSpinBox) < chain.indexOf(other.mDownloadSpinBox));
        // The keyboard reaches the advanced switches too.
        for (QWidget *w : {static_cast<QWidget *>(form.mAllowInvalidWorktreeCheckBox),
                           static_cast<QWidget *>(form.mAllowRepoNotFoundCheckBox),
                           static_cast<QWidget *>(form.mDisableVerifyHttpSyncCert)})
            QVERIFY(w->focusPolicy() & Qt::TabFocus);

        // The columns are minimum, maximum, step and starting value. The port may be 0 in the box
        // although an HTTP or SOCKS proxy with port 0 is refused later, so the range alone does
        // not keep it out.
        const struct { QSpinBox *box; int min, max, step, value; } boxes[] = {
            {form.mProxyPort, 0, 65535, 1, 0},
            {form.mDeleteConfirmSpinBox, 1, 100000, 10, 500},
            {form.mDownloadSpinBox, 0, 100000, 10, 0},
            {form.mUploadSpinBox, 0, 100000, 10, 0},
        };
        for (const auto &b : boxes) {
            QCOMPARE(b.box->minimum(), b.min);
            QCOMPARE(b.box->maximum(), b.max);
            QCOMPARE(b.box->singleStep(), b.step);
            QCOMPARE(b.box->value(), b.value);
        }
        // The password box starts unchecked, so the two fields that depend on it start disabled.
        QVERIFY(!form.mProxyUsername->isEnabled() && !form.mProxyPassword->isEnabled());

        // Cancel is wired up by setupUi alone: this dialog has no code of its own and is not even
        // shown.
        QSignalSpy rejected(&unnamed, &QDialog::rejected);
        other.mCancelBtn->click();
        QCOMPARE(rejected.count(), 1);
    }

    void dialogSetUp()
    {
        // This holds only while no earlier test has switched pages; pageButtons, further down,
        // leaves the shared dialog on page 2.
        QCOMPARE(dialog->mStackedWidget->currentIndex(), 0);
        QCOMPARE(dialog->windowTitle(), QString("Settings"));
        QCOMPARE(dialog->windowFlags() & (Qt::Window | Qt::FramelessWindowHint),
                 Qt::Window | Qt::FramelessWindowHint);
        // This is the minimum before the first showing. resizeAndClose allows for a larger one
        // afterwards.
        QCOMPARE(dialog->minimumSize(), QSize(600, 400));
        QCOMPARE(dialog->mAutoStartCheckBox->text(), QString("Auto start Zelvora after login"));
        // No translation ships yet: the system's language and English.
        QCOMPARE(SettingsDialog::languageDisplayNames(), QStringList({"-- System --", "English"}));
        QCOMPARE(dialog->mLanguageComboBox->count(), 2);
        // The position of an entry is also the stored proxy type: 2 is the SOCKS proxy here and in
        // the rows of proxyChecks.
        QCOMPARE(dialog->mProxyMethodComboBox->itemText(2), QString("SOCKS5 proxy"));
        // The office choice offers what the question at an opening offers,
        // by the same names, in the order of the stored modes.
        ChooseOfficeDialog question("a.docx", nullptr, nullptr);
        const auto itemsOf = [](const QComboBox *box) {
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            return items;
        };
        QCOMPARE(itemsOf(dialog->mOpenOfficeWithComboBox), itemsOf(question.findChild<QComboBox *>()));
        // Two empty lists would compare equal as well, so the number of entries is checked
        // separately.
        QCOMPARE(dialog->mOpenOfficeWithComboBox->count(), 3);
        // Each page sits in a scroll area at its old index.
        const QList<QWidget *> pages = {dialog->mBasicTab, dialog->mAdvancedTab, dialog->mLanguageTab,
                                        dialog->mNetworkTab};
        // The positions are what the page buttons select: 0 basic, 1 advanced, 2 language, 3
        // network.
        for (int i = 0; i < pages.size(); ++i) {
            auto *area = qobject_cast<QScrollArea *>(dialog->mStackedWidget->widget(i));
            QVERIFY(area);
            QCOMPARE(area->widget(), pages[i]);
        }
    }

    void showingHidesWhatDoesNotApply()
    {
        dialog->show();
        for (QWidget *w : {static_cast<QWidget *>(dialog->mFinderSyncCheckBox),
                           static_cast<QWidget *>(dialog->mHideWindowsIncompatibilityCheckBox),
                           static_cast<QWidget *>(dialog->mHideDockIconCheckBox),
                           static_cast<QWidget *>(dialog->mAutoLockFileCheckBox)})
            QVERIFY2(!w->isVisible(), qPrintable(w->objectName()));
        // The Explorer extension exists on Windows only.
#ifdef Q_OS_WIN
        QVERIFY(dialog->mShellExtCheckBox->isVisible());
#else
        QVERIFY(!dialog->mShellExtCheckBox->isVisible());
#endif
    }

    void pageButtons()
    {
        dialog->show();
        dialog->mNetworkButt->click();
        QCOMPARE(dialog->mStackedWidget->currentIndex(), 3);
        // The button of the current page is marked by a style sheet of its own; the others have
        // none. Each click must therefore also clear the button that was active before.
        QVERIFY(dialog->mNetworkButt->styleSheet().contains("settings-network-active.svg"));
        QVERIFY(dialog->mNetworkButt->styleSheet().contains("border-bottom-left-radius: 24px"));
        QVERIFY(dialog->mBasicButt->styleSheet().isEmpty());
        dialog->mBasicButt->click();
        QVERIFY(dialog->mBasicButt->styleSheet().contains("border-top-right-radius: 24px"));
        QVERIFY(dialog->mNetworkButt->styleSheet().isEmpty());
        // The page survives hiding and showing.
        dialog->mLanguageButt->click();
        dialog->hide();
        dialog->show();
        QCOMPARE(dialog->mStackedWidget->currentIndex(), 2);
    }

    void proxyTypeShowsItsFields()
    {
        QSettings settings;
        // These are the values that the switch to SOCKS further down must bring into the emptied
        // fields.
        settings.setValue("SettingsDialog/socks_proxy_host", "socks.example");
        settings.setValue("SettingsDialog/socks_proxy_port", 1080);
        dialog->show();
        dialog->mProxyMethodComboBox->setCurrentIndex(SettingsManager::SystemProxy);
        // isHidden tells whether the widget itself was hidden. isVisible would be false for all of
        // them anyway, because the network page is not the current one.
        for (QWidget *w : proxyDetails())
            QVERIFY2(w->isHidden(), qPrintable(w->objectName()));

        // An empty host and a port of 0 count as not filled in, and only such fields take the
        // stored values: after the switch they read socks.example and 1080.
        dialog->mProxyHost->clear();
        dialog->mProxyPort->setValue(0);
        dialog->mProxyMethodComboBox->setCurrentIndex(SettingsManager::SocksProxy);
        for (QWidget *w : proxyDetails())
            QVERIFY2(!w->isHidden(), qPrintable(w->objectName()));
        QCOMPARE(dialog->mProxyHost->text(), QString("socks.example"));
        QCOMPARE(dialog->mProxyPort->value(), 1080);

        // A field that holds a value keeps it across kinds.
        dialog->mProxyHost->setText("http.example");
        dialog->mProxyMethodComboBox->setCurrentIndex(SettingsManager::HttpProxy);
        // The stored SOCKS host is still socks.example, but the field is not empty, so going to
        // HTTP and back leaves the typed text alone.
        dialog->mProxyMethodComboBox->setCurrentIndex(SettingsManager::SocksProxy);
        QCOMPARE(dialog->mProxyHost->text(), QString("http.example"));

        dialog->mProxyRequirePassword->setChecked(true);
        QVERIFY(dialog->mProxyUsername->isEnabled() && dialog->mProxyPasswordLabel->isEnabled());
        // Unchecking must disable the labels together with the fields, so all four widgets are
        // looked at.
        dialog->mProxyRequirePassword->setChecked(false);
        QVERIFY(!dialog->mProxyUsername->isEnabled() && !dialog->mProxyPassword->isEnabled()
                && !dialog->mProxyUsernameLabel->isEnabled() && !dialog->mProxyPasswordLabel->isEnabled());
    }

    void proxyChecks_data()
    {
        // Types are 0 for none, 1 for HTTP, 2 for SOCKS and 3 for the system's proxy. An empty
        // refusal means that the settings must pass without a box.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("requirePassword");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("system ignores hidden fields") << 3 << "" << 0 << true << "" << "" << "";
        QTest::newRow("none ignores hidden fields") << 0 << " " << 0 << false << "" << "" << "";
        // Host and port are both wrong here, and the message about the host shows that it is
        // checked first. The host is blank rather than empty, so spaces do not count as an
        // address.
        QTest::newRow("blank host before port") << 1 << "   " << 0 << false << "" << ""
                                                << "The proxy host address can't be empty";
        // The user name is missing too, but the port is reported: the order is host, port, user
        // name, password.
        QTest::newRow("port 0") << 1 << "h" << 0 << true << "" << "" << "The proxy port is incorrect";
        QTest::newRow("no user") << 2 << "h" << 1080 << true << " " << "pw" << "Proxy username can't be empty";
        QTest::newRow("no password") << 2 << "h" << 1080 << true << "u" << "" << "Proxy password can't be empty";
        // A user name of one space is refused above, while a password of two spaces passes: the
        // password is taken as typed.
        QTest::newRow("spaces are a password") << 2 << "h" << 1080 << true << "u" << "  " << "";
        QTest::newRow("unchecked needs none") << 2 << "socks.example" << 1081 << false << "u" << "" << "";
    }
    void proxyChecks()
    {
        QFETCH(int, type);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, requirePassword);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, refusal);
        // Clears what earlier rows remembered. Otherwise the check for the host key at the end
        // could find an old one, and a stored host could fill the field when the type changes.
        QSettings().remove("SettingsDialog");
        dialog->show();
        // The type is set before the fields, because changing it may fill empty ones from the
        // settings; the values of the row then replace whatever came in.
        dialog->mProxyMethodComboBox->setCurrentIndex(type);
        dialog->mProxyHost->setText(host);
        dialog->mProxyPort->setValue(port);
        dialog->mProxyRequirePassword->setChecked(requirePassword);
        dialog->mProxyUsername->setText(user);
        dialog->mProxyPassword->setText(password);
        BoxAnswerer boxes;
        QCOMPARE(dialog->validateProxySettings(), refusal.isEmpty());
        QCOMPARE(boxes.warnings, refusal.isEmpty() ? QStringList() : QStringList{refusal});
        // Only a passed HTTP or SOCKS proxy is remembered.
        const bool remembered = refusal.isEmpty() && (type == 1 || type == 2);
        // For types 0 and 3 this looks at the SOCKS key, which must be absent just as it is after
        // a refusal.
        QCOMPARE(QSettings().contains(type == 1 ? "SettingsDialog/http_proxy_host" : "SettingsDialog/socks_proxy_host"),
                 remembered);
    }

    void downloadFolderOverride()
    {
        dialog->show();
        // Passed through normalizePath so that it has the same form as the folder the dialog
        // shows, whatever separators or dots the default came with.
        const QString defaultDir = normalizePath(defaultWizardDownloadDir(applet->configurator()));
        QCOMPARE(dialog->mDefaultDownloadDirEdit->text(), QDir::toNativeSeparators(defaultDir));
        dialog->mDefaultDownloadDirEdit->setText(env->path("picked/./library//"));
        dialog->updateSettings();
        // The dot and the trailing slashes are gone: the path is tidied before it is stored.
        QCOMPARE(getWizardDownloadDirOverride(), env->path("picked/library"));
        // The default itself leaves no override behind.
        dialog->mDefaultDownloadDirEdit->setText(defaultDir + "/");
        dialog->updateSettings();
        // Looks for the key itself, so an override that was stored as an empty text would be
        // noticed as well.
        QCOMPARE(QSettings(QSettings::NativeFormat, QSettings::UserScope, "zelvora", "zelvora Client")
                     .contains("Paths/wizardDownloadDirOverride"),
                 false);
    }

    void pathRules()
    {
        QCOMPARE(normalizePath("  "), QString());
        // Outer spaces are dropped and the backslash becomes a slash, giving /a/b/../c/, which
        // then shortens to /a/c.
        QCOMPARE(normalizePath(" /a\\b/../c/ "), QString("/a/c"));
        // A relative path is taken from the directory the process runs in.
        QCOMPARE(normalizePath("rel"), QDir::currentPath() + "/rel");

        const QString data = env->path("rules/zelvora_data");
        // Only inner is created. The paths ending in new do not exist, so the check must work for
        // a folder that is yet to be made.
        QDir().mkpath(data + "/inner");
        QFile::link(data + "/inner", env->path("rules/link-inside"));
        // The row ending in -other begins with the same text as the data folder but is its
        // neighbour, so a plain prefix comparison would get it wrong. The link row leads to
        // inner/new within the data folder, and the capital letters name a different folder where
        // case counts.
        const struct { QString dir, path; bool inside; } rows[] = {
            {data, data, true},
            {data, data + "/inner/new", true},
            {data, data + "-other", false},
            {data, env->path("rules/link-inside/new"), true}, // through a link
            {data, env->path("rules/ZELVORA_DATA/x"), false}, // another folder here
        };
        for (const auto &row : rows)
            QVERIFY2(isSameOrInsidePath(row.dir, row.path) == row.inside, qPrintable(row.path));
    }

    void resizeAndClose()
    {
        dialog->show();
        // The request is far below the minimum, so the size that results shows the minimum in
        // force.
        dialog->resize(100, 100);
        // It stops at its minimum: 600 x 400, or more where the widest page
        // and the list of pages need more (settings-shots checks they fit).
        QCOMPARE(dialog->size(), dialog->minimumSize());
        QVERIFY(dialog->width() >= 600 && dialog->height() >= 400);
        // The minimum must stay below 720 x 530, or the next resize would not give exactly the
        // size that the corner positions are worked out from.
        QVERIFY(dialog->width() < 720 && dialog->height() < 530);
        dialog->resize(720, 530);
        // Lets pending layout and resize events run before the positions of the grips are read.
        QCoreApplication::processEvents();
        const QList<CustomSizeGrip *> grips = dialog->findChildren<CustomSizeGrip *>();
        QCOMPARE(grips.size(), 4);
        QList<QPoint> corners;
        for (CustomSizeGrip *grip : grips)
            corners << grip->geometry().topLeft();
        // The expected places are top left corners: with a grip of size g the right ones start at
        // 720 - g and the lower ones at 530 - g. The order in which the grips are found does not
        // matter.
        const int g = grips.first()->width();
        for (const QPoint corner : {QPoint(0, 0), QPoint(720 - g, 0), QPoint(0, 530 - g), QPoint(720 - g, 530 - g)})
            QVERIFY(corners.contains(corner));
        // The window is cut to a rounded shape: the outermost corner pixel lies outside the mask,
        // the centre of 720 x 530 at (360, 265) inside.
        QVERIFY(!dialog->mask().contains(QPoint(0, 0)));
        QVERIFY(dialog->mask().contains(QPoint(360, 265)));

        // Typed and closed without OK: the next showing shows the stored.
        dialog->mProxyMethodComboBox->setCurrentIndex(SettingsManager::HttpProxy);
        dialog->mProxyHost->setText("typed.example");
        dialog->close();
        QVERIFY(!dialog->isVisible());
        dialog->show();
        // Showing loads the fields from the settings again, so the typed host must have given way
        // to the stored one, which may also be empty.
        QCOMPARE(dialog->mProxyHost->text(), applet->settingsManager()->getProxyConfig().host);
    }
};

ZELVORA_TEST_MAIN(TestSettingsForm)
#include "tst_settings_form.moc"
