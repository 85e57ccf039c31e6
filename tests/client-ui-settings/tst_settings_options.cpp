// Every option of the settings window against the real daemon: written on
// OK, read back by a fresh settings manager and by the next showing; the
// certificate switch asks first; options the daemon refuses are named in
// one warning; the proxy password is kept exactly and never logged.
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

#include <sqlite3.h>

#include "client/api/account-manager.h"
#include "client/daemon-link/rpc-client.h"
#include "client/services/language-manager.h"
#include "client/services/settings-manager.h"
#include "client/ui/settings/settings-dialog.h"
#include "client/utils/registry.h"
#include "client/widgets/password-edit.h"
#include "settings-test-env.h"
#include "tests/support/qt-test-main.h"
#include "zelvora-build-config.h"

namespace {

// Two spaces lead and one trails, so trimming would show; the backslash and the quote would show a
// wrong escaping. The log search further down looks for the "se cret" part of it, so change both
// together.
const char kPassword[] = "  se cret\\\" ";

// Runs the statement over a connection of its own, straight on the database file and past the
// daemon. Returns 0 on success, -1 when the open or the statement fails.
int runSql(const QString &db, const char *sql)
{
    sqlite3 *handle = nullptr;
    if (sqlite3_open(db.toUtf8().constData(), &handle) != SQLITE_OK)
        return -1;
    // The daemon works on the same file: wait up to five seconds for its lock instead of failing
    // at once with SQLITE_BUSY.
    sqlite3_busy_timeout(handle, 5000);
    const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
    sqlite3_close(handle);
    return rc == SQLITE_OK ? 0 : -1;
}

} // namespace

// The tests share one applet, one daemon and one window, and Qt Test runs them in the order of
// declaration. Later ones build on what earlier ones saved: the refusal test expects the proxy
// host and the temporary-file option left by the round trip, the language test its language.
// Moving a test can break those after it.
class TestSettingsOptions : public QObject
{
    Q_OBJECT
private:
    SettingsTestEnv *env = nullptr;
    StartedApplet *started = nullptr;
    // Borrowed from the applet, so cleanupTestCase() does not delete it.
    SettingsDialog *dialog = nullptr;
    // The test's own connection: the daemon's values are read without going through the applet's
    // settings manager.
    DrovikRpcClient *rpc = nullptr;

    // A failed read gives "<failed>", which differs from an empty value and from the texts
    // expected here, so it fails the comparison.
    QString daemonText(const char *key)
    {
        QString value;
        return rpc->getConfig(key, &value) == 0 ? value : QStringLiteral("<failed>");
    }
    int daemonInt(const char *key)
    {
        // A value that no test expects: if the read leaves it untouched, the comparison fails and
        // shows it.
        int value = -12345;
        rpc->getConfigInt(key, &value);
        return value;
    }
    SettingsManager *settings() { return started->applet->settingsManager(); }

private slots:
    void initTestCase()
    {
        env = new SettingsTestEnv;
        started = new StartedApplet(*env, env->path("place/zelvora_config"), env->path("place/zelvora_data"));
        // The connection below needs a running daemon, so the start is waited for first.
        QVERIFY(started->waitStarted());
        dialog = started->applet->settingsDialog();
        rpc = new DrovikRpcClient;
        QVERIFY(rpc->tryConnectDaemon());
    }
    void cleanupTestCase()
    {
        // Taken down in the reverse order of creation: the connection, then the programs, then the
        // environment they were started in.
        delete rpc;
        delete started;
        delete env;
    }
    // Qt Test calls this after a failed test too, so the next one starts from a hidden window.
    void cleanup() { dialog->hide(); }

    // First: the daemon's configuration is still fresh.
    void freshDefaults()
    {
        started->applet->showSettingsDialog();
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->mDisableVerifyHttpSyncCert->checkState(), Qt::Unchecked);
        QCOMPARE(dialog->mNotifyCheckBox->checkState(), Qt::Checked);
        QCOMPARE(dialog->mDeleteConfirmSpinBox->value(), 500);
        QCOMPARE(dialog->mMetadataCheckBox->checkState(), Qt::Checked);
        QCOMPARE(dialog->mProxyMethodComboBox->currentIndex(), int(SettingsManager::SystemProxy));
        // The window shows the folder that holds both directories: started with
        // place/zelvora_config and place/zelvora_data, it displays place.
        QCOMPARE(dialog->mConfigDirEdit->text(), env->path("place"));
    }

    void everyOptionRoundTrips()
    {
        // Both answers are queued before anything is clicked and are used in the order of the
        // questions: the first at the click on the certificate switch, the second after OK.
        BoxAnswerer boxes;
        boxes.queue(true);  // certificate checks off: yes
        boxes.queue(false); // restart for the language: not now
        started->applet->showSettingsDialog();
        dialog->mHideMainWinCheckBox->setChecked(true);
        dialog->mNotifyCheckBox->setChecked(false);
        dialog->mSyncExtraTempFileCheckBox->setChecked(true);
        dialog->mAutoLockFileCheckBox->setChecked(false);
        dialog->mAutoStartCheckBox->setChecked(true);
        dialog->mShellExtCheckBox->setChecked(false);
        dialog->mDownloadSpinBox->setValue(120);
        dialog->mUploadSpinBox->setValue(30);
        dialog->mAllowInvalidWorktreeCheckBox->setChecked(false);
        dialog->mAllowRepoNotFoundCheckBox->setChecked(true);
        // click() acts as a user does and emits clicked(), which setChecked() does not.
        dialog->mDisableVerifyHttpSyncCert->click();
        dialog->mDeleteConfirmSpinBox->setValue(42);
        dialog->mOpenOfficeWithComboBox->setCurrentIndex(2);
        dialog->mMetadataCheckBox->setChecked(false);
        dialog->mLanguageComboBox->setCurrentIndex(1);
        dialog->mProxyMethodComboBox->setCurrentIndex(SettingsManager::HttpProxy);
        // The spaces around the host must be gone in the daemon ("proxy.example"), while those of
        // the password must stay.
        dialog->mProxyHost->setText(" proxy.example ");
        dialog->mProxyPort->setValue(3128);
        dialog->mProxyRequirePassword->setChecked(true);
        dialog->mProxyUsername->setText("alice");
        dialog->mProxyPassword->setText(QString::fromUtf8(kPassword));
        dialog->mOkBtn->click();

        QCOMPARE(boxes.questions.size(), 2); // no move was asked for
        QVERIFY(boxes.warnings.isEmpty());
        // The restart question was answered no, so none may be recorded.
        QVERIFY(started->restarts.isEmpty());
        QVERIFY(!dialog->isVisible());

        const struct { const char *key; const char *text; } texts[] = {
            {"notify_sync", "off"}, {"sync_extra_temp_file", "true"}, {"auto_lock_file", "false"},
            {"allow_invalid_worktree", "false"}, {"allow_repo_not_found_on_server", "true"},
            {"disable_verify_certificate", "true"}, {"metadata_check_enabled", "false"},
            {"use_proxy", "true"}, {"use_system_proxy", "false"}, {"proxy_type", "http"},
            {"proxy_addr", "proxy.example"}, {"proxy_username", "alice"}, {"proxy_password", kPassword},
        };
        // The key is the failure message, since the loop's line alone would not tell which option
        // differs.
        for (const auto &t : texts)
            QVERIFY2(daemonText(t.key) == QString::fromUtf8(t.text), t.key);
        // The window counts in units of 1024, the daemon in single ones: 120 becomes 122880, and
        // the fresh manager below must turn it back into 120.
        QCOMPARE(daemonInt("download_limit"), 120 * 1024);
        QCOMPARE(daemonInt("upload_limit"), 30 * 1024);
        QCOMPARE(daemonInt("delete_confirm_threshold"), 42);
        QCOMPARE(daemonInt("proxy_port"), 3128);

        // These options are kept on the client's side, in the application's default store; the
        // proxy port is found both here and in the daemon.
        QSettings store;
        QCOMPARE(store.value("Behavior/hideMainWindowWhenStarted").toBool(), true);
        QCOMPARE(store.value("Behavior/officeOpenMode").toInt(), 2);
        QCOMPARE(store.value("Language/current").toString(), QString("en"));
        QCOMPARE(store.value("SettingsDialog/http_proxy_port").toInt(), 3128);
        QCOMPARE(getAutoStart(), 1);

        // What a new start of the client reads back.
        SettingsManager fresh;
        fresh.setRpcClientProvider([this] { return rpc; });
        fresh.loadSettings();
        QVERIFY(!fresh.notify() && fresh.syncExtraTempFile() && !fresh.autoLockFile() && fresh.autoStart());
        QVERIFY(!fresh.shellExtensionEnabled() && !fresh.allowInvalidWorktree() && fresh.allowRepoNotFoundOnServer());
        QVERIFY(fresh.disableVerifyCertificate() && !fresh.metadataCheckEnabled());
        QCOMPARE(fresh.downloadLimit(), 120);
        QCOMPARE(fresh.deleteConfirmThreshold(), 42);
        QVERIFY(fresh.getProxyConfig() == settings()->getProxyConfig());
        // Compared with the constant as well: two managers that agree could both hold a changed
        // password.
        QCOMPARE(fresh.getProxyConfig().password, QString::fromUtf8(kPassword));

        // And what the next showing displays.
        started->applet->showSettingsDialog();
        // Updates come from the distribution unless the build has the check.
        QCOMPARE(dialog->mUpdateCheckBox->isVisible(), bool(ZELVORA_UPDATE_CHECK));
        QCOMPARE(dialog->mNotifyCheckBox->checkState(), Qt::Unchecked);
        QCOMPARE(dialog->mUploadSpinBox->value(), 30);
        QCOMPARE(dialog->mOpenOfficeWithComboBox->currentIndex(), 2);
        QCOMPARE(dialog->mMetadataCheckBox->checkState(), Qt::Unchecked);
        QCOMPARE(dialog->mLanguageComboBox->currentIndex(), 1);
        QCOMPARE(dialog->mDisableVerifyHttpSyncCert->checkState(), Qt::Checked);
        QCOMPARE(dialog->mProxyRequirePassword->checkState(), Qt::Checked);
        QCOMPARE(dialog->mProxyPassword->text(), QString::fromUtf8(kPassword));
        QCOMPARE(boxes.questions.size(), 2); // showing a stored choice asks nothing

        // No log of either program holds the password.
        QDirIterator logs(started->configDir, QDir::Files, QDirIterator::Subdirectories);
        int logFiles = 0;
        while (logs.hasNext()) {
            QFile log(logs.next());
            if (!log.fileName().endsWith(".log") || !log.open(QIODevice::ReadOnly))
                continue;
            ++logFiles;
            // Only the middle of the password is searched for, so a trimmed or escaped copy is
            // found too.
            QVERIFY2(!log.readAll().contains("se cret"), qPrintable(log.fileName()));
        }
        // Without a minimum count the search would also pass when no log was found or could be
        // opened.
        QVERIFY(logFiles >= 2);
    }

    void certificateSwitchAsksNamingTheRisk()
    {
        // The round trip left the checks off; the switch has to start unchecked for its first
        // click to ask.
        settings()->setDisableVerifyCertificate(false);
        started->applet->showSettingsDialog();
        BoxAnswerer boxes;
        boxes.queue(false);
        dialog->mDisableVerifyHttpSyncCert->click();
        QCOMPARE(dialog->mDisableVerifyHttpSyncCert->checkState(), Qt::Unchecked);
        QCOMPARE(boxes.questions.size(), 1);
        QVERIFY(boxes.questions.first().contains("read and change your files"));
        // No answer is queued for this second question. It then counts as yes, as the checked box
        // shows.
        dialog->mDisableVerifyHttpSyncCert->click();
        QCOMPARE(dialog->mDisableVerifyHttpSyncCert->checkState(), Qt::Checked);
        dialog->mDisableVerifyHttpSyncCert->click(); // turning checks back on asks nothing
        QCOMPARE(boxes.questions.size(), 2);
        QCOMPARE(daemonText("disable_verify_certificate"), QString("false"));
    }

    void refusedOptionsAreNamedOnce()
    {
        const QString db = started->dataDir + "/config.db";
        // A trigger belongs to the database file, so it acts on the daemon's connection too:
        // inserts of these two keys are aborted, other keys still go through.
        QCOMPARE(runSql(db, "CREATE TRIGGER refuse_test BEFORE INSERT ON Config "
                            "WHEN NEW.key IN ('sync_extra_temp_file', 'proxy_addr') "
                            "BEGIN SELECT RAISE(ABORT, 'refused'); END;"),
                 0);
        started->applet->showSettingsDialog();
        BoxAnswerer boxes;
        dialog->mSyncExtraTempFileCheckBox->setChecked(false);
        dialog->mDeleteConfirmSpinBox->setValue(43);
        dialog->mProxyHost->setText("other.example");
        dialog->mOkBtn->click();
        // Dropped before the checks, because a failed check leaves the function at once and the
        // trigger would go on refusing writes in the later tests.
        QCOMPARE(runSql(db, "DROP TRIGGER refuse_test;"), 0);

        QCOMPARE(boxes.warnings.size(), 1);
        const QString warning = boxes.warnings.first();
        QVERIFY2(warning.contains("Sync the temporary files of Microsoft Office and LibreOffice"), qPrintable(warning));
        QVERIFY2(warning.contains("Proxy"), qPrintable(warning));
        QVERIFY2(!warning.contains("Ask before deleting"), qPrintable(warning));
        // The threshold was 42 before; 43 shows that a refused option does not hold back the
        // accepted ones.
        QCOMPARE(daemonInt("delete_confirm_threshold"), 43);
        QCOMPARE(daemonText("sync_extra_temp_file"), QString("true"));
        // The proxy stays whole: the old record, in the daemon and here.
        QCOMPARE(daemonText("proxy_addr"), QString("proxy.example"));
        QCOMPARE(daemonText("proxy_type"), QString("http"));
        QCOMPARE(settings()->getProxyConfig().host, QString("proxy.example"));
        QVERIFY(settings()->syncExtraTempFile());
        started->applet->showSettingsDialog();
        QCOMPARE(dialog->mSyncExtraTempFileCheckBox->checkState(), Qt::Checked);
        QCOMPARE(dialog->mProxyHost->text(), QString("proxy.example"));
    }

    void languageAloneAsksForRestart()
    {
        BoxAnswerer boxes;
        started->applet->showSettingsDialog();
        dialog->mOkBtn->click(); // nothing changed: no question
        QVERIFY(boxes.questions.isEmpty());

        started->applet->showSettingsDialog();
        // The round trip saved index 1, so 0 is a real change.
        dialog->mLanguageComboBox->setCurrentIndex(0);
        dialog->mOkBtn->click();
        QCOMPARE(boxes.questions.size(), 1);
        // With no answer queued the question counts as yes; the restart is recorded in the list,
        // where its arguments can be checked.
        QCOMPARE(started->restarts.size(), 1);
        QVERIFY(started->restarts.first().contains(started->configDir));
        QCOMPARE(LanguageManager::instance()->preferredLanguage(), 0);

        // A saved code the table does not know runs as the system language:
        // shown so, and left alone.
        QSettings().setValue("Language/current", "xx_YY");
        started->applet->showSettingsDialog();
        QCOMPARE(dialog->mLanguageComboBox->currentIndex(), 0);
        dialog->mOkBtn->click();
        // Still the one question from before: index 0 was shown and not touched, so OK sees no
        // change of language.
        QCOMPARE(boxes.questions.size(), 1);
    }

    // Office files lock by themselves only on the professional edition.
    void proAccountShowsAutoLock()
    {
        started->applet->showSettingsDialog();
        // isVisible() is also false for a child of a hidden window, so this says something only
        // while the window is shown.
        QVERIFY(!dialog->mAutoLockFileCheckBox->isVisible());
        // Hidden and shown again, so that the second showing takes up the new account.
        dialog->hide();
        Account pro(QUrl("http://127.0.0.1:9/"), "pro@example.com", "token");
        pro.serverInfo.proEdition = true;
        started->applet->accountManager()->setCurrentAccount(pro);
        started->applet->showSettingsDialog();
        QVERIFY(dialog->mAutoLockFileCheckBox->isVisible());
    }
};

// The class has Q_OBJECT in a source file, so the moc output must be included after it, or its
// meta-object would be missing at link time.
ZELVORA_TEST_MAIN(TestSettingsOptions)
#include "tst_settings_options.moc"
