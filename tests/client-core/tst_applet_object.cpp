// The applet object's own services: restart arguments, preconfiguration
// lookup, theme, fatal-error path, text input, and the files that tie the
// client into the desktop (URL scheme entry, instance lock).
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include "client/core/applet.h"
#include "client/core/custom-input-dialog.h"
#include "client/core/single-instance.h"
#include "client/services/url-scheme.h"
#include "core-test-env.h"
#include "tests/support/qt-test-main.h"
#include "zelvora-build-config.h"

class TestAppletObject : public QObject
{
    Q_OBJECT
private:
    CoreTestEnv *env = nullptr;
    DrovikApplet *applet = nullptr;
    // Filled by the handler set in initTestCase; fatalErrorRunsOnce compares the whole list, so an
    // error raised in an earlier slot would fail there.
    QStringList fatalTexts;

private slots:
    void initTestCase()
    {
        env = new CoreTestEnv;
        // A default-constructed QSettings finds its store by these two names. They are set before
        // the applet exists, and themeToggles relies on them to read the same store.
        QCoreApplication::setOrganizationName("zelvora");
        QCoreApplication::setApplicationName("zelvora Client");
        applet = new DrovikApplet;
        gApplet = applet;
        applet->setFatalErrorHandler([this](const QString &text) { fatalTexts << text; });
    }
    void cleanupTestCase()
    {
        delete applet;
        delete env;
    }

    // Old directory options go together with their values, other arguments keep their order, then
    // the new directories are appended, and `--delay` comes last if no form of it was given.
    void restartArguments_data()
    {
        QTest::addColumn<QStringList>("current");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("directories replaced, delay kept")
            << QStringList{"-c", "/old", "--delay", "plain"}
            << QStringList{"--delay", "plain", "--config-dir", "/cfg", "--data-dir", "/data"};
        // Both spellings are covered: `--config-dir=/a` is one argument, `-d` `/b` is two. Only
        // `x` is left, so the result starts with it and gains `--delay`.
        QTest::newRow("every directory form goes, delay added")
            << QStringList{"--config-dir=/a", "-d", "/b", "--data-dir", "/c", "--data-dir=/d", "x"}
            << QStringList{"x", "--config-dir", "/cfg", "--data-dir", "/data", "--delay"};
        QTest::newRow("-D counts as delay") << QStringList{"-D"}
                                            << QStringList{"-D", "--config-dir", "/cfg", "--data-dir", "/data"};
        // `-c` is the last argument here, so the step that skips its value must not run past the
        // end of the list.
        QTest::newRow("trailing option without value") << QStringList{"-c"}
                                                       << QStringList{"--config-dir", "/cfg", "--data-dir", "/data",
                                                                      "--delay"};
    }
    void restartArguments()
    {
        QFETCH(QStringList, current);
        QFETCH(QStringList, expected);
        QCOMPARE(DrovikApplet::restartArguments(current, "/cfg", "/data"), expected);
    }

    void preconfigurationFromHomeIni()
    {
        QFile ini(env->home() + "/zelvora.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[preconfigure]\nPreconfigureServerAddr=https://$HOST_X/\nPreconfigureBlockSize=abc\n");
        // Closed before the first lookup, so that the buffered text is on disk when the applet
        // reads the file.
        ini.close();
        qputenv("HOST_X", "files.example");
        // The entry comes back as the text that was written, even where it is no number; a
        // fallback such as the 7 below is for a missing key.
        QCOMPARE(applet->readPreconfigureEntry("PreconfigureBlockSize").toString(), QString("abc"));
        QCOMPARE(applet->readPreconfigureEntry("Missing", 7).toInt(), 7);
        QCOMPARE(applet->readPreconfigureExpandedString("Missing"), QString());
    }

    void themeToggles()
    {
        // darkTheme() is 0 or 1, so `1 - before` is the other theme: from 0 the toggle gives 1 and
        // stores "dark", from 1 it gives 0 and stores "default".
        const int before = applet->darkTheme();
        applet->toggleTheme();
        QCOMPARE(applet->darkTheme(), 1 - before);
        QCOMPARE(QSettings().value("Theme/Theme").toString(), QString(before ? "default" : "dark"));
        applet->toggleTheme();
        QCOMPARE(applet->darkTheme(), before);
    }

    // Only the first error reaches the handler. No slot here undoes the closing-down state, so the
    // slots below run with an applet already in it.
    void fatalErrorRunsOnce()
    {
        applet->errorAndExit("first");
        applet->errorAndExit("second");
        QCOMPARE(fatalTexts, QStringList{"first"});
        QVERIFY(applet->closingDown());
    }

    void cancelledTextInputGivesNothing()
    {
        // Starts as true, so that the false checked below can only have been written by getText().
        bool ok = true;
        // getText() blocks in the dialog's own event loop, so the action is queued first and runs
        // inside that loop, once the dialog is the active modal widget.
        QTimer::singleShot(0, [] {
            auto *dialog = qobject_cast<CustomInputDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            // Neither this text nor the initial "start" may come back after a reject: the result
            // is empty.
            dialog->findChild<QLineEdit *>()->setText("typed");
            dialog->reject();
        });
        QCOMPARE(applet->getText(nullptr, "Title", "", QLineEdit::Password, "start", &ok), QString());
        QVERIFY(!ok);

        QTimer::singleShot(0, [] {
            // Submitted without an edit, the dialog returns its initial text.
            QApplication::activeModalWidget()->findChild<QPushButton *>("mSubmitBtn")->click();
        });
        QCOMPARE(applet->getText(nullptr, "Title", "Label", QLineEdit::Normal, "kept", &ok), QString("kept"));
        QVERIFY(ok);

        // Enter in the field submits; both buttons keep the text buttons' width.
        QTimer::singleShot(0, [] {
            QWidget *dialog = QApplication::activeModalWidget();
            auto *field = dialog->findChild<QLineEdit *>();
            field->setText("entered");
            QCOMPARE(dialog->findChild<QPushButton *>("mCancelBtn")->width(),
                     dialog->findChild<QPushButton *>("mSubmitBtn")->width());
            QTest::keyClick(field, Qt::Key_Return);
        });
        QCOMPARE(applet->getText(nullptr, "Title", "Label", QLineEdit::Normal, "", &ok), QString("entered"));
        QVERIFY(ok);
    }

    void urlSchemeEntry()
    {
        QVERIFY(installUrlSchemeHandler("relative/zelvora-applet") < 0);
        // The space and the quotes in the folder name put the quoting of the Exec line to the
        // test.
        const QString program = env->path("dir with \"quote\"/zelvora-applet");
        QCOMPARE(installUrlSchemeHandler(program), 0);
        QVERIFY(urlSchemeDesktopFile().startsWith(qEnvironmentVariable("XDG_DATA_HOME") + "/applications/"));
        QFile file(urlSchemeDesktopFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        // The line breaks on both sides make this match a whole line, not part of a longer one.
        QVERIFY(text.contains("\nMimeType=x-scheme-handler/drovik;\n"));
        // The desktop entry format escapes twice: inside a quoted argument `"` becomes `\"`, then
        // the string value doubles the backslash, giving `\\"` in the file. The C++ literal
        // doubles each of those once more.
        QVERIFY2(text.contains("Exec=\"" + env->path("dir with \\\\\"quote\\\\\"/zelvora-applet").toUtf8() + "\" -f %u"),
                 text.constData());
        QFile mimeApps(qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list");
        QVERIFY(mimeApps.open(QIODevice::ReadOnly));
        const QByteArray registered = mimeApps.readAll();
        QVERIFY(registered.contains("x-scheme-handler/drovik=zelvora-url-handler.desktop"));
        mimeApps.close();

        // Installed, the desktop entry of the install carries the scheme:
        // the one written above would take links from it, and goes.
        QCOMPARE(installUrlSchemeHandler(ZELVORA_INSTALL_BINDIR "/zelvora-applet"), 0);
        QVERIFY(!QFile::exists(urlSchemeDesktopFile()));
        // A second call finds no entry left to delete and must still report success.
        QCOMPARE(installUrlSchemeHandler(ZELVORA_INSTALL_BINDIR "/zelvora-applet"), 0);
        QVERIFY(!QFile::exists(urlSchemeDesktopFile()));
        // The file was closed above because an open QFile cannot be opened again. Its content must
        // equal the first registration, as the association stays when the written entry goes.
        QVERIFY(mimeApps.open(QIODevice::ReadOnly));
        QCOMPARE(mimeApps.readAll(), registered);
    }

    void installedProgram_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<bool>("installed");
        QTest::newRow("install folder") << ZELVORA_INSTALL_BINDIR "/zelvora-applet" << true;
        // Paths are compared after `..` and `.` are resolved, not as plain text.
        QTest::newRow("same folder, other spelling") << ZELVORA_INSTALL_BINDIR "/../bin/./zelvora-applet" << true;
        QTest::newRow("build tree") << QCoreApplication::applicationDirPath() + "/zelvora-applet" << false;
        // The program must lie directly in the install folder; sharing its path as a prefix is not
        // enough.
        QTest::newRow("below the install folder") << ZELVORA_INSTALL_BINDIR "/sub/zelvora-applet" << false;
        QTest::newRow("relative") << "bin/zelvora-applet" << false;
    }
    void installedProgram()
    {
        QFETCH(QString, program);
        QFETCH(bool, installed);
        QCOMPARE(urlSchemeInstalledWith(program), installed);
    }

    // The user's mimeapps.list: one line changes, every other byte stays;
    // a file that does not parse is left alone; a link stays a link and its
    // target keeps its mode.
    void mimeAppsListSurvivesRegistration_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // The spaces around `=` stay, while the two after `old.desktop` go with the replaced
        // value.
        QTest::newRow("spacing and comments kept")
            << QByteArray("# mine\n[Default Applications]\ntext/html = firefox.desktop\n"
                          "x-scheme-handler/drovik = old.desktop  \n\n[Added Associations]\nimage/png=eog.desktop;\n")
            << QByteArray("# mine\n[Default Applications]\ntext/html = firefox.desktop\n"
                          "x-scheme-handler/drovik = zelvora-url-handler.desktop\n\n"
                          "[Added Associations]\nimage/png=eog.desktop;\n");
        // The last line has no line break, so one is added before the blank line and the new
        // group; otherwise the group header would join the `image/png` entry.
        QTest::newRow("group added")
            << QByteArray("[Added Associations]\nimage/png=eog.desktop;")
            << QByteArray("[Added Associations]\nimage/png=eog.desktop;\n\n[Default Applications]\n"
                          "x-scheme-handler/drovik=zelvora-url-handler.desktop\n");
        const QByteArray broken = "[Default Applications]\ntext/html=firefox.desktop\nnot an entry\n"
                                  "[Added Associations]\nimage/png=eog.desktop;\n";
        // Equal columns mark a refused file: the test expects -1 for such a row.
        QTest::newRow("does not parse") << broken << broken;
    }

    void mimeAppsListSurvivesRegistration()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        const QString dotfiles = env->path("dotfiles/mimeapps.list");
        const QString listed = qEnvironmentVariable("XDG_CONFIG_HOME") + "/mimeapps.list";
        QDir().mkpath(QFileInfo(dotfiles).path());
        // Each row starts afresh. QFile::link() fails if the name is taken, and urlSchemeEntry
        // leaves a plain file at `listed`.
        QFile::remove(dotfiles);
        QFile::remove(listed);
        QFile file(dotfiles);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
        file.close();
        // Group read without read for others differs from the usual modes, so a file recreated
        // with default permissions would show.
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(QFile::link(dotfiles, listed));

        QCOMPARE(installUrlSchemeHandler("/opt/zelvora/zelvora-applet"), before == after ? -1 : 0);
        // Writing a new file and renaming it over `listed` would replace the link with a plain
        // file.
        QVERIFY(QFileInfo(listed).isSymLink());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), after);
        // Qt also reports the current user's rights in the User flags; they are masked out so that
        // only the owner, group and other bits are compared.
        QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }

    void lockFileInRuntimeDir()
    {
        // Only the folder comes from the environment, the file name is fixed: clients with
        // different runtime directories do not share a lock.
        QCOMPARE(singleInstanceLockPath(), qEnvironmentVariable("XDG_RUNTIME_DIR") + "/zelvora-sync-client.lock");
    }
};

ZELVORA_TEST_MAIN(TestAppletObject)
#include "tst_applet_object.moc"
