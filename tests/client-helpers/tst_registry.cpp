// Before Qt, whose "signals" keyword clashes with a GIO field name.
#include <gio/gdesktopappinfo.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "client/utils/registry.h"
#include "helper-env.h"
#include "platform/autostart.h"
#include "tests/support/qt-test-main.h"

// Used as it stands for the group header in hand-written store files: "[SOFTWARE\zelvora\Test]".
static const QString kKey = QStringLiteral("SOFTWARE\\zelvora\\Test");

// Tests the registry emulation on INI files and the autostart entries. init() points HOME,
// XDG_CONFIG_HOME and the machine store's variable into a new temporary folder, so calls work on
// files of the test and not on the user's. HKEY_CURRENT_USER maps to userFile(), which the helpers
// write; HKEY_LOCAL_MACHINE maps to machineFile(), which tests fill by hand because the helpers
// refuse to write it. Since the folder changes with each test, the helpers have to look the paths
// up anew and must not keep them.
class TestRegistry : public QObject
{
    Q_OBJECT

private:
    QString userFile() const { return mDir->filePath(QStringLiteral("config/zelvora/registry.ini")); }
    QString machineFile() const { return mDir->filePath(QStringLiteral("machine.ini")); }
    QString autostartFile() const
    {
        return mDir->filePath(QStringLiteral("config/autostart/zelvora-applet.desktop"));
    }

    QScopedPointer<QTemporaryDir> mDir;
    // Holds the environment changes of one test; deleting it is what restores the old values.
    QScopedPointer<EnvScope> mEnv;

private slots:
    void init()
    {
        mDir.reset(new QTemporaryDir);
        // cleanup() has already dropped the previous scope, so the values saved now are the
        // original ones and not those of the last test.
        mEnv.reset(new EnvScope);
        // Needed besides XDG_CONFIG_HOME: autostart falls back to the home folder when that
        // variable is unset.
        mEnv->set("HOME", QFile::encodeName(mDir->path()));
        mEnv->set("XDG_CONFIG_HOME", QFile::encodeName(mDir->filePath("config")));
        mEnv->set("ZELVORA_MACHINE_REGISTRY", QFile::encodeName(machineFile()));
    }
    // Runs after a failed test as well, so the changed variables do not leak into the next one.
    // The folder stays until init() replaces it.
    void cleanup() { mEnv.reset(); }

    void stringsRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("https://files.example.org");
        QTest::newRow("empty") << QString("");
        // Numbers are stored as "dword:" and hex digits, so a text of that form must be stored in
        // a way that reads back as text and not as 42.
        QTest::newRow("looks like a number") << QStringLiteral("dword:0000002a");
        QTest::newRow("looks like a prefix") << QStringLiteral("sz:x");
        // Covers what a plain INI line would lose or misread: the backslash, the line feed, the
        // tab and the blank at the end.
        QTest::newRow("escapes and lines") << QStringLiteral("a\\b\nc\t d ");
        QTest::newRow("leading blank, unicode") << QStringLiteral(" Zürich ☃");
        // Written raw, the line feed would end the value and the rest would become an entry of its
        // own.
        QTest::newRow("ini syntax") << QStringLiteral("[group]\nkey=value # c");
    }

    void stringsRoundTrip()
    {
        QFETCH(QString, text);
        QCOMPARE(RegElement(HKEY_CURRENT_USER, kKey, "Value", text).add(), 0);
        // A second element that starts with an empty value, so what it returns can only come from
        // the file.
        RegElement read(HKEY_CURRENT_USER, kKey, "Value", QString());
        read.read();
        QCOMPARE(read.type(), REG_SZ);
        QCOMPARE(read.stringValue(), text);
        QCOMPARE(read.value(), QVariant(text));
        QCOMPARE(readRegistryString(HKEY_CURRENT_USER, kKey, "Value"), text);
    }

    void numbersRoundTrip()
    {
        // The ends of the 32-bit range and one value between them.
        for (quint32 number : {0u, 7u, 0xffffffffu}) {
            QCOMPARE(RegElement(HKEY_CURRENT_USER, kKey, "Number", number).add(), 0);
            RegElement read(HKEY_CURRENT_USER, kKey, "Number", QString());
            read.read();
            QCOMPARE(read.type(), REG_DWORD);
            QCOMPARE(read.dwordValue(), number);
            QVERIFY(read.stringValue().isEmpty());
            // value() hands the number out as a signed int: 0xffffffff arrives as -1, while
            // dwordValue() keeps it unsigned.
            QCOMPARE(read.value(), QVariant(int(number)));
        }
    }

    void defaultValueAndOtherNames()
    {
        // An empty name addresses the default value of the key.
        QCOMPARE(RegElement(HKEY_CURRENT_USER, "Software\\Classes\\drovik", "", "URL:drovik").add(), 0);
        QCOMPARE(readRegistryString(HKEY_CURRENT_USER, "Software\\Classes\\drovik", ""),
                 QStringLiteral("URL:drovik"));
        // Names an INI key cannot hold are refused rather than mangled.
        QCOMPARE(RegElement(HKEY_CURRENT_USER, kKey, "a=b", "x").add(), -1);
        // A bracket would end the group header too early, so such a key path is refused as well.
        QCOMPARE(RegElement(HKEY_CURRENT_USER, "bad[key]", "n", "x").add(), -1);
    }

    void pathsAndNamesIgnoreCase()
    {
        // Forward slashes, a doubled separator, a trailing one and other letter case all lead to
        // the key that kKey names.
        QCOMPARE(RegElement(HKEY_CURRENT_USER, "Software/Zelvora//Test\\", "ShellExtDisabled", 1u).add(), 0);
        bool found = false;
        QCOMPARE(::readRegistryInt(HKEY_CURRENT_USER, kKey, "shellextdisabled", &found), 1);
        QVERIFY(found);
        // Other letter case has to hit the existing entry. A second entry would leave it to chance
        // which of the two is read.
        QCOMPARE(RegElement(HKEY_CURRENT_USER, kKey, "SHELLEXTDISABLED", 0u).add(), 0);
        QCOMPARE(::readRegistryInt(HKEY_CURRENT_USER, kKey, "ShellExtDisabled"), 0);
        // Still one line, and in the spelling of the first write.
        QCOMPARE(readAll(userFile()).count("ShellExtDisabled"), 1);
    }

    void readRegistryInt_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("expected");
        // Text made of digits counts as a number. Text without digits, and "dword:" with six hex
        // digits instead of eight, give 0.
        QTest::newRow("digits text") << QByteArray("5") << 5;
        QTest::newRow("number") << QByteArray("dword:00000007") << 7;
        QTest::newRow("letters") << QByteArray("abc") << 0;
        QTest::newRow("number of 3 bytes") << QByteArray("dword:000007") << 0;
    }

    void readRegistryInt()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, expected);
        // Written by hand, because add() refuses the machine store and would not produce the
        // malformed forms.
        QVERIFY(writeAll(machineFile(), "[" + kKey.toUtf8() + "]\nV=" + stored + "\n"));
        bool found = false;
        // The default of 99 is for absent values only: an unreadable value is present, so it gives
        // 0 with found set.
        QCOMPARE(::readRegistryInt(HKEY_LOCAL_MACHINE, kKey, "V", &found, 99), expected);
        QVERIFY(found);
        QCOMPARE(::readRegistryInt(HKEY_LOCAL_MACHINE, kKey, "Absent", &found, 99), 99);
        // found was true from the call before, so the reader has to clear it and not merely leave
        // it alone.
        QVERIFY(!found);
    }

    void malformedNumberReadsEmpty()
    {
        QVERIFY(writeAll(machineFile(), "[" + kKey.toUtf8() + "]\nV=dword:12\n"));
        // Starts with a text of its own, to show that read() replaces it even when the stored
        // number is malformed.
        RegElement element(HKEY_LOCAL_MACHINE, kKey, "V", QStringLiteral("stale"));
        QVERIFY(element.exists());
        element.read();
        // The prefix alone decides the type; the two digits are too few, so the number becomes 0.
        QCOMPARE(element.type(), REG_DWORD);
        QCOMPARE(element.dwordValue(), 0u);
        QVERIFY(element.stringValue().isEmpty());
    }

    void stringsExpandUpToTheLimit()
    {
        mEnv->set("ZLV_SHORT", "/opt/short");
        // 300 characters, meant to exceed what an expansion may yield.
        mEnv->set("ZLV_LONG", QByteArray(300, 'y'));
        // A variable that is not set keeps its percent signs and name in the result.
        RegElement(HKEY_CURRENT_USER, kKey, "S", "%ZLV_SHORT%/bin %ZLV_UNSET%", true).add();
        RegElement(HKEY_CURRENT_USER, kKey, "L", "%ZLV_LONG%").add();
        RegElement expandable(HKEY_CURRENT_USER, kKey, "S", QString());
        expandable.read();
        QCOMPARE(expandable.type(), REG_SZ);  // written as plain text, expanded on read
        QCOMPARE(expandable.stringValue(), QStringLiteral("/opt/short/bin %ZLV_UNSET%"));
        // An expansion that gets too long is dropped as a whole: the stored text comes back, not a
        // shortened one.
        QCOMPARE(readRegistryString(HKEY_CURRENT_USER, kKey, "L"), QStringLiteral("%ZLV_LONG%"));
    }

    void machineStoreIsReadOnly()
    {
        const QByteArray machine = "[" + kKey.toUtf8() + "]\nV=kept\n";
        QVERIFY(writeAll(machineFile(), machine));
        QCOMPARE(RegElement(HKEY_LOCAL_MACHINE, kKey, "V", "changed").add(), -1);
        // remove() reports nothing, so the comparison of the whole file below has to show that it
        // changed nothing.
        RegElement(HKEY_LOCAL_MACHINE, kKey, "V", QString()).remove();
        QCOMPARE(RegElement::removeRegKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\zelvora", "Test"), -1);
        QCOMPARE(readAll(machineFile()), machine);
        QCOMPARE(readRegistryString(HKEY_LOCAL_MACHINE, kKey, "V"), QStringLiteral("kept"));
    }

    void userStoreIsPrivate()
    {
        QCOMPARE(RegElement(HKEY_CURRENT_USER, kKey, "V", "x").add(), 0);
        struct stat st;
        QCOMPARE(stat(QFile::encodeName(userFile()).constData(), &st), 0);
        // The mask drops the file type bits. Only the owner may read and write, whatever umask the
        // test runs under.
        QCOMPARE(st.st_mode & 0777, 0600u);
    }

    // The parser stops at the bad line; what it read before is no reason to
    // write back a file without the rest.
    void fileThatDoesNotParseIsNeverWritten_data()
    {
        // Selects one of the three ways to change the store, as each of them would rewrite the
        // file.
        QTest::addColumn<int>("operation");
        QTest::newRow("add") << 0;
        QTest::newRow("remove value") << 1;
        QTest::newRow("remove key tree") << 2;
    }

    void fileThatDoesNotParseIsNeverWritten()
    {
        QFETCH(int, operation);
        // The line without "=" stands between two groups. A rewrite from what was parsed up to
        // there would lose "keep=1" in the Sub group.
        const QByteArray text = "[" + kKey.toUtf8() + "]\nV=old\nnot a pair\n[" + kKey.toUtf8()
            + "\\Sub]\nkeep=1\n";
        // Nothing has written to the user store yet in this test, so its folder is still missing.
        QVERIFY(QDir().mkpath(QFileInfo(userFile()).path()));
        QVERIFY(writeAll(userFile(), text));
        // Building an element does not touch the file; only add() or remove() does.
        RegElement value(HKEY_CURRENT_USER, kKey, "V", "x");
        if (operation == 0)
            QCOMPARE(value.add(), -1);
        else if (operation == 1)
            value.remove();
        else
            QCOMPARE(RegElement::removeRegKey(HKEY_CURRENT_USER, "SOFTWARE\\zelvora", "Test"), -1);
        QCOMPARE(readAll(userFile()), text);
    }

    // A hand-edited store keeps its spacing, comments and line ends: only
    // the lines of the change differ.
    void handEditsSurviveChanges_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray head = "# my notes\r\n\r\n[SOFTWARE\\zelvora\\Test]\r\n";
        const QByteArray tail = "\r\n# about other\r\n[Other]\r\nk = v\r\n";
        // The line keeps its spacing around "=" and its key as "V", although the test writes to
        // "v".
        QTest::newRow("change a value") << 0 << head + "V  =  new\r\nW = 2   \r\n" + tail;
        // The new entry goes behind the last one of its group, before the blank line, and takes
        // over the CRLF line end.
        QTest::newRow("add a value") << 1 << head + "V  =  old\r\nW = 2   \r\nN=n\r\n" + tail;
        QTest::newRow("remove a value") << 2 << head + "W = 2   \r\n" + tail;
        // Header and entries go, with one of the two blank lines around the group. The comment "#
        // about other" stays, since it introduces the next group.
        QTest::newRow("remove the key") << 3 << QByteArray("# my notes\r\n\r\n# about other\r\n[Other]\r\nk = v\r\n");
    }

    void handEditsSurviveChanges()
    {
        QFETCH(int, operation);
        QFETCH(QByteArray, expected);
        QVERIFY(QDir().mkpath(QFileInfo(userFile()).path()));
        // The same text that head and tail enclose in the rows, with both values in their old
        // state.
        QVERIFY(writeAll(userFile(), "# my notes\r\n\r\n[SOFTWARE\\zelvora\\Test]\r\nV  =  old\r\nW = 2   \r\n"
                                     "\r\n# about other\r\n[Other]\r\nk = v\r\n"));
        if (operation == 0)
            QCOMPARE(RegElement(HKEY_CURRENT_USER, kKey, "v", "new").add(), 0);
        else if (operation == 1)
            QCOMPARE(RegElement(HKEY_CURRENT_USER, kKey, "N", "n").add(), 0);
        else if (operation == 2)
            RegElement(HKEY_CURRENT_USER, kKey, "V", QString()).remove();
        else
            QCOMPARE(RegElement::removeRegKey(HKEY_CURRENT_USER, "SOFTWARE\\zelvora", "Test"), 0);
        QCOMPARE(readAll(userFile()), expected);
    }

    void removeValueAndKeyTree()
    {
        const QString classes = QStringLiteral("Software\\Classes");
        // The value is empty but exists, which exists() below has to tell from a missing one.
        RegElement(HKEY_CURRENT_USER, classes + "\\drovik", "URL Protocol", "").add();
        RegElement(HKEY_CURRENT_USER, classes + "\\drovik\\shell\\open\\command", "", "x").add();
        // Shares the beginning of its name with drovik but is no subkey of it. Removing the tree
        // must therefore compare whole path parts and not just a prefix.
        RegElement(HKEY_CURRENT_USER, classes + "\\drovikother", "", "kept").add();

        RegElement value(HKEY_CURRENT_USER, classes + "\\drovik", "URL Protocol", QString());
        QVERIFY(value.exists());
        // Takes away this one value; the subkey with the command stays until the tree is removed.
        value.remove();
        QVERIFY(!value.exists());

        QCOMPARE(RegElement::removeRegKey(HKEY_CURRENT_USER, classes, "drovik"), 0);
        // An invalid QVariant means that there is no such value, where an empty string would mean
        // an empty one.
        QVERIFY(!readRegistryValue(HKEY_CURRENT_USER, classes + "\\drovik\\shell\\open\\command", "").isValid());
        QCOMPARE(readRegistryString(HKEY_CURRENT_USER, classes + "\\drovikother", ""), QStringLiteral("kept"));
        // With the tree gone there is nothing left to remove, which is reported as a failure; so
        // is a parent that never existed.
        QCOMPARE(RegElement::removeRegKey(HKEY_CURRENT_USER, classes, "drovik"), -1);
        QCOMPARE(RegElement::removeRegKey(HKEY_CURRENT_USER, "Software\\Missing", "drovik"), -1);
    }

    void userPreconfigurationWinsOverMachine()
    {
        // The machine store sets all four values. The user store then overrides two of them, with
        // an empty text and a zero, the values most easily mistaken for unset.
        QVERIFY(writeAll(machineFile(), "[SOFTWARE\\zelvora]\n"
                                        "PreconfigureServerAddr=https://machine.example\n"
                                        "PreconfigureBlockSize=dword:00000003\n"
                                        "PreconfigureUsername=machine-user\n"
                                        "HideConfigurationWizard=1\n"));
        RegElement(HKEY_CURRENT_USER, preconfigureKeyPath(), "PreconfigureServerAddr", "").add();
        RegElement(HKEY_CURRENT_USER, preconfigureKeyPath(), "HideConfigurationWizard", 0u).add();

        QCOMPARE(preconfigureKeyPath(), QStringLiteral("SOFTWARE\\zelvora"));
        // The empty user text wins over the machine's address: being set is what counts, not the
        // content.
        QCOMPARE(getPreconfigureValue("PreconfigureServerAddr"), QVariant(QString("")));
        QCOMPARE(readPreconfigureInt("HideConfigurationWizard"), 0);
        // Not set by the user, so the machine's value shows through.
        QCOMPARE(readPreconfigureInt("PreconfigureBlockSize"), 3);
        QCOMPARE(getPreconfigureValue("PreconfigureBlockSize"), QVariant(3));
        QCOMPARE(readPreconfigureString("PreconfigureUsername"), QStringLiteral("machine-user"));
        // Absent gives 0 here, the same as a stored 0. Callers who need the difference use
        // getPreconfigureValue(), which returns an invalid QVariant.
        QCOMPARE(readPreconfigureInt("PreconfigureAbsent"), 0);
        QVERIFY(!getPreconfigureValue("PreconfigureAbsent").isValid());
    }

    void missingMachineFileReadsAsEmpty()
    {
        // The same variable is saved twice, here and in init(); undoing in reverse order still
        // ends at the original value.
        mEnv->set("ZELVORA_MACHINE_REGISTRY", QFile::encodeName(mDir->filePath("none.ini")));
        QVERIFY(!getPreconfigureValue("PreconfigureServerAddr").isValid());
    }

    void autoStartOnAndOff()
    {
        QCOMPARE(getAutoStart(), 0);
        QCOMPARE(setAutoStart(true), 0);
        QCOMPARE(getAutoStart(), 1);

        GKeyFile *entry = g_key_file_new();
        QVERIFY(g_key_file_load_from_file(entry, QFile::encodeName(autostartFile()).constData(),
                                          G_KEY_FILE_NONE, nullptr));
        // Returns a new string that the test frees, or null if the entry is missing. The
        // comparisons below then fail on an empty text instead of crashing.
        char *exec = g_key_file_get_string(entry, "Desktop Entry", "Exec", nullptr);
        char *type = g_key_file_get_string(entry, "Desktop Entry", "Type", nullptr);
        // Symbolic links are resolved, as the entry names the real program file.
        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
        QCOMPARE(QString::fromUtf8(exec), QStringLiteral("\"%1\"").arg(program));
        QCOMPARE(QByteArray(type), QByteArray("Application"));
        g_free(exec);
        g_free(type);
        g_key_file_unref(entry);

        QCOMPARE(setAutoStart(false), 0);
        QVERIFY(!QFileInfo::exists(autostartFile()));
        QCOMPARE(getAutoStart(), 0);
        // Switching off what is already off is reported as -1, not as success.
        QCOMPARE(setAutoStart(false), -1);
    }

    void autoStartFollowsHomeWithoutXdg()
    {
        // A null value unsets the variable, and the entry must then go to .config below HOME,
        // which is this test's folder.
        mEnv->set("XDG_CONFIG_HOME", QByteArray());
        QCOMPARE(setAutoStart(true), 0);
        QVERIFY(QFileInfo::exists(mDir->filePath(".config/autostart/zelvora-applet.desktop")));
    }

    void execLineQuoting_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("blank") << QByteArray("/opt/my apps/zelvora-applet")
                               << QByteArray("\"/opt/my apps/zelvora-applet\"");
        // Inside the double quotes, $, the backtick, the quote and the backslash each get a
        // backslash in front.
        QTest::newRow("reserved") << QByteArray("/x/$a`b\"c\\d")
                                  << QByteArray("\"/x/\\$a\\`b\\\"c\\\\d\"");
        // The percent sign is doubled, as a single one would start a field code. The program then
        // no longer appears under its real name, so /usr/bin/env goes first as a word GLib can
        // find.
        QTest::newRow("field code") << QByteArray("/x/100%f") << QByteArray("/usr/bin/env \"/x/100%%f\"");
    }

    void execLineQuoting()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, line);
        // The caller owns the returned string and frees it with g_free().
        char *exec = drov_autostart_exec_line(path.constData());
        QCOMPARE(QByteArray(exec), line);
        g_free(exec);

        // The entry file adds its own escaping on top, which must read back.
        QCOMPARE(drov_autostart_add("zlv-test", "t", path.constData()), 0);
        GKeyFile *entry = g_key_file_new();
        char *file = drov_autostart_file("zlv-test");
        QVERIFY(g_key_file_load_from_file(entry, file, G_KEY_FILE_NONE, nullptr));
        // Undoes the key file's escaping: a backslash of the line is stored as two, and reading
        // makes one of them again.
        char *read = g_key_file_get_string(entry, "Desktop Entry", "Exec", nullptr);
        QCOMPARE(QByteArray(read), line);
        g_free(read);
        g_free(file);
        g_key_file_unref(entry);
    }

    // GLib refuses an entry whose program it cannot find, and it looks for
    // the program before it turns "%%" back into "%".
    void entryForAPathWithPercentStarts()
    {
        // Has a percent sign and a blank, so doubling and quoting are both needed at once.
        const QString folder = mDir->filePath("100% sure");
        QVERIFY(QDir().mkpath(folder));
        const QString program = folder + "/applet";
        const QString ran = mDir->filePath("ran");
        // The script records the path it was started by, which shows whether "%%" has become "%"
        // again.
        QVERIFY(writeAll(program, "#!/bin/sh\necho \"$0\" > '" + ran.toUtf8() + "'\n"));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QCOMPARE(drov_autostart_add("zlv-percent", "t", QFile::encodeName(program).constData()), 0);

        char *file = drov_autostart_file("zlv-percent");
        // Gives null for an entry that GLib refuses, so this call already tests that the program
        // is found.
        GDesktopAppInfo *info = g_desktop_app_info_new_from_filename(file);
        g_free(file);
        QVERIFY(info);
        GError *error = nullptr;
        QVERIFY(g_app_info_launch(G_APP_INFO(info), nullptr, nullptr, &error));
        g_object_unref(info);
        // The launch does not wait for the script, so the file is polled until it holds the path
        // with its single percent sign.
        QTRY_COMPARE(readAll(ran), QFile::encodeName(program) + "\n");
    }

    void autostartRefusesOddEntries()
    {
        // The name becomes part of a file name, so one with a path in it could lead out of the
        // autostart folder.
        QCOMPARE(drov_autostart_add("../escape", "t", "/bin/true"), -1);
        // A relative program path would depend on the folder the session happens to start in.
        QCOMPARE(drov_autostart_add("ok", "t", "relative/path"), -1);
        // A refused name gives -1, which keeps it apart from a plain "no such entry".
        QCOMPARE(drov_autostart_exists(".."), -1);
    }
};

ZELVORA_TEST_GUILESS_MAIN(TestRegistry)
#include "tst_registry.moc"
