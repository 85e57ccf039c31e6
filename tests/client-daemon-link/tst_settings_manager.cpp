// The settings manager against the real daemon: defaults of a fresh daemon
// configuration, rate limits in bytes, exact spellings, and no call when a
// value is unchanged.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSysInfo>
#include <QTest>

#include "client/daemon-link/rpc-client.h"
#include "client/services/proxy-settings.h"
#include "client/services/settings-manager.h"
#include "link-test-env.h"
#include "tests/support/qt-test-main.h"

// Starts one real daemon on a test environment and drives settings managers against it. Most tests
// change a value through a manager and then read the daemon's stored value with the shared client,
// or write through the client and let a manager load it. Qt Test runs the slots in the order they
// are declared, and the daemon keeps its configuration from one to the next, so a value left by an
// earlier test or data row is what a later manager loads. Managers are created per test, so their
// own state starts anew.
class TestSettingsManager : public QObject
{
    Q_OBJECT
private:
    LinkTestEnv *env = nullptr;
    QProcess daemon;
    DrovikRpcClient *client = nullptr;

    // The caller owns the result. The provider reads the client member on each call rather than
    // copying the pointer, so managers share the connection that the checks use.
    SettingsManager *newManager()
    {
        auto *manager = new SettingsManager;
        manager->setRpcClientProvider([this] { return client; });
        return manager;
    }
    QString daemonValue(const char *key)
    {
        QString value;
        // The marker keeps a failed call distinct from a key that holds an empty string, which a
        // data row below stores on purpose.
        return client->getConfig(key, &value) == 0 ? value : QStringLiteral("<failed>");
    }
    int daemonInt(const char *key)
    {
        // The return code is not looked at: if the call leaves the value unwritten, this number
        // comes back, and no test expects it.
        int value = -12345;
        client->getConfigInt(key, &value);
        return value;
    }

private slots:
    void initTestCase()
    {
        env = new LinkTestEnv;
        // A QSettings built without arguments picks its store from these two names, so they are
        // set before the first manager or QSettings exists.
        QCoreApplication::setOrganizationName("ZelvoraTest");
        QCoreApplication::setApplicationName("settings");
        daemon.start(env->daemonCopy(), {"-c", env->configDir, "-d", env->dataDir, "-w", env->worktreeDir});
        QVERIFY(daemon.waitForStarted());
        client = new DrovikRpcClient;
        QVERIFY(client->tryConnectDaemon());
    }
    void cleanupTestCase()
    {
        // The order matters: the daemon was started on directories from env, so env is deleted
        // only once the process has ended.
        delete client;
        daemon.kill();
        daemon.waitForFinished();
        delete env;
    }

    // Must run first: the daemon's configuration is still fresh.
    void freshConfigurationLoadsDefaults()
    {
        std::unique_ptr<SettingsManager> m(newManager());
        m->loadSettings();
        QVERIFY(m->notify());
        QVERIFY(m->autoLockFile());
        QVERIFY(m->metadataCheckEnabled());
        QVERIFY(!m->allowInvalidWorktree());
        QVERIFY(!m->syncExtraTempFile());
        QVERIFY(!m->allowRepoNotFoundOnServer());
        QVERIFY(!m->disableVerifyCertificate());
        QCOMPARE(m->downloadLimit(), 0);
        QCOMPARE(m->uploadLimit(), 0);
        QCOMPARE(m->deleteConfirmThreshold(), 500);
        // No "use_proxy" yet: the system's proxy, stored in the daemon.
        QCOMPARE(int(m->getProxyConfig().type), int(SettingsManager::SystemProxy));
        // Nothing was set through the manager, so these two keys show that loading itself writes
        // the chosen proxy mode back.
        QCOMPARE(daemonValue("use_proxy"), QString("true"));
        QCOMPARE(daemonValue("use_system_proxy"), QString("true"));
        QVERIFY(m->isSystemProxyPolling());
    }

    // The factor is 1024: 100 becomes 102400 bytes and 3 becomes 3072.
    void limitsAreKilobytesHereAndBytesInTheDaemon()
    {
        std::unique_ptr<SettingsManager> m(newManager());
        m->setDownloadLimit(100);
        QCOMPARE(daemonInt("download_limit"), 102400);
        QCOMPARE(m->downloadLimit(), 100);
        m->setUploadLimit(3);
        QCOMPARE(daemonInt("upload_limit"), 3072);

        // Loading divides and drops the remainder: 1500 / 1024 gives 1, and 1023 gives 0 although
        // the daemon still holds 1023. The rows go in through the client because the setter can
        // only produce multiples of 1024.
        const struct { int bytes; int kb; } rows[] = {{1500, 1}, {1023, 0}, {1048576, 1024}};
        for (const auto &row : rows) {
            QCOMPARE(client->setConfigInt("download_limit", row.bytes), 0);
            m->loadSettings();
            QCOMPARE(m->downloadLimit(), row.kb);
        }
    }

    void spellingsAreExact_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // The expected member after loading. Unknown spellings fall back to the default: "OFF"
        // leaves notify on, and "TRUE" leaves invalid worktrees disallowed.
        QTest::addColumn<bool>("loaded");
        QTest::newRow("notify OFF") << "notify_sync" << "OFF" << true;
        QTest::newRow("notify off") << "notify_sync" << "off" << false;
        QTest::newRow("auto lock FALSE") << "auto_lock_file" << "FALSE" << true;
        QTest::newRow("auto lock false") << "auto_lock_file" << "false" << false;
        QTest::newRow("invalid worktree TRUE") << "allow_invalid_worktree" << "TRUE" << false;
        QTest::newRow("invalid worktree true") << "allow_invalid_worktree" << "true" << true;
        QTest::newRow("metadata false") << "metadata_check_enabled" << "false" << false;
        QTest::newRow("verify empty") << "disable_verify_certificate" << "" << false;
    }
    void spellingsAreExact()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, loaded);
        QCOMPARE(client->setConfig(key, value), 0);
        std::unique_ptr<SettingsManager> m(newManager());
        m->loadSettings();
        // A new data row needs its key here too: QMap::value() returns false for a missing key,
        // which would match a row that expects false.
        const QMap<QString, bool> members = {
            {"notify_sync", m->notify()},
            {"auto_lock_file", m->autoLockFile()},
            {"allow_invalid_worktree", m->allowInvalidWorktree()},
            {"metadata_check_enabled", m->metadataCheckEnabled()},
            {"disable_verify_certificate", m->disableVerifyCertificate()},
        };
        QCOMPARE(members.value(key), loaded);
    }

    void unchangedValueMakesNoCall()
    {
        std::unique_ptr<SettingsManager> m(newManager());
        m->loadSettings();
        m->setSyncExtraTempFile(true);
        QCOMPARE(daemonValue("sync_extra_temp_file"), QString("true"));
        // Marked behind the manager's back: a call would overwrite it.
        client->setConfig("sync_extra_temp_file", "marker");
        m->setSyncExtraTempFile(true);
        QCOMPARE(daemonValue("sync_extra_temp_file"), QString("marker"));

        m->setDeleteConfirmThreshold(42);
        QCOMPARE(daemonInt("delete_confirm_threshold"), 42);
        client->setConfigInt("delete_confirm_threshold", 7);
        // The comparison is with the manager's own 42, not the daemon's 7, so the 7 survives.
        m->setDeleteConfirmThreshold(42);
        QCOMPARE(daemonInt("delete_confirm_threshold"), 7);

        m->setNotify(false);
        QCOMPARE(daemonValue("notify_sync"), QString("off"));
        m->setMetadataCheckEnabled(false);
        QCOMPARE(QSettings().value("Behavior/metadataCheckEnabled").toBool(), false);
    }

    void failedCallKeepsTheValue()
    {
        // Settings are never loaded here, so the manager holds its initial values: auto lock on
        // and a limit of 0. With a client that never connected, both setters fail and must leave
        // those values alone.
        std::unique_ptr<SettingsManager> m(new SettingsManager);
        DrovikRpcClient unconnected;
        m->setRpcClientProvider([&unconnected] { return &unconnected; });
        m->setAutoLockFile(false);
        m->setDownloadLimit(5);
        QVERIFY(m->autoLockFile());
        QCOMPARE(m->downloadLimit(), 0);
    }

    void proxyRoundTrip()
    {
        std::unique_ptr<SettingsManager> m(newManager());
        // The quote and the backslash in the password check that special characters survive
        // storing and loading.
        const SettingsManager::ProxyConfig http(SettingsManager::HttpProxy, "proxy.example", 3128,
                                                "alice", "pa\"ss\\word");
        m->setProxy(http);
        QCOMPARE(daemonValue("use_proxy"), QString("true"));
        QCOMPARE(daemonValue("use_system_proxy"), QString("false"));
        QCOMPARE(daemonValue("proxy_type"), QString("http"));
        QCOMPARE(daemonInt("proxy_port"), 3128);
        QVERIFY(!m->isSystemProxyPolling());
        QCOMPARE(QNetworkProxy::applicationProxy().hostName(), QString("proxy.example"));

        std::unique_ptr<SettingsManager> loaded(newManager());
        loaded->loadSettings();
        QVERIFY(loaded->getProxyConfig() == http);
        QCOMPARE(loaded->getProxyConfig().password, http.password);

        // use_proxy is still true, but the type is matched by exact case, so "HTTP" loads as no
        // proxy.
        client->setConfig("proxy_type", "HTTP");
        std::unique_ptr<SettingsManager> unsupported(newManager());
        unsupported->loadSettings();
        QCOMPARE(int(unsupported->getProxyConfig().type), int(SettingsManager::NoProxy));

        m->setProxy(SettingsManager::ProxyConfig());
        QCOMPARE(daemonValue("use_proxy"), QString("false"));
    }

    void proxyRecords()
    {
        using PC = SettingsManager::ProxyConfig;
        // For the system proxy, host, port and credentials don't count in a comparison; for an
        // HTTP proxy a different password is enough to make two records unequal.
        QVERIFY(PC(SettingsManager::SystemProxy, "a", 1, "", "") == PC(SettingsManager::SystemProxy, "b", 2, "u", "p"));
        QVERIFY(!(PC(SettingsManager::HttpProxy, "a", 1, "u", "p") == PC(SettingsManager::HttpProxy, "a", 1, "u", "q")));
        QNetworkProxy proxy;
        PC(SettingsManager::SocksProxy, "h", 1080, "user", "").toQNetworkProxy(&proxy);
        QCOMPARE(proxy.type(), QNetworkProxy::Socks5Proxy);
        QVERIFY(proxy.user().isEmpty()); // no credentials without a password
        // A caching proxy becomes no proxy in this conversion, whereas systemProxyJson() below
        // reports the same type as "http".
        QNetworkProxy caching(QNetworkProxy::HttpCachingProxy, "c", 8080);
        QCOMPARE(int(PC::fromQNetworkProxy(caching).type), int(SettingsManager::NoProxy));
    }

    void systemProxyFileIsPrivateJson()
    {
        const QNetworkProxy proxy(QNetworkProxy::HttpCachingProxy, "h", 8080, "u", "p\"w\\d");
        const QJsonObject json = QJsonDocument::fromJson(systemProxyJson(&proxy)).object();
        QCOMPARE(json.value("type").toString(), QString("http"));
        QCOMPARE(json.value("port").toInt(), 8080);
        QCOMPARE(json.value("password").toString(), QString("p\"w\\d"));
        // Compared byte for byte, so the space after the colon counts.
        QCOMPARE(systemProxyJson(nullptr), QByteArray("{\"type\": \"none\"}"));

        const QString path = env->path("system-proxy.txt");
        SettingsManager::writeSystemProxyInfo(QUrl("https://server.example"), path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Which proxy is found depends on the machine, so only the JSON form is checked.
        QVERIFY(QJsonDocument::fromJson(file.readAll()).isObject());
        // The JSON can carry a proxy password, so group and others must have no read permission.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    void clientSettings()
    {
        std::unique_ptr<SettingsManager> m(newManager());
        // Written straight to the store, past the manager; a mode of 3 is reported as 0.
        QSettings().setValue("Behavior/officeOpenMode", 3);
        QCOMPARE(m->getOfficeOpenMode(), 0);
        // Until a name is set, the machine's host name stands in for it.
        QCOMPARE(m->getComputerName(), QSysInfo::machineHostName());
        QCOMPARE(m->getTheme(), QString());  // not chosen: the desktop's preference decides
        m->setTheme("dark");
        QCOMPARE(m->getTheme(), QString("dark"));
        m->setComputerName("desk");
        QCOMPARE(daemonValue("client_name"), QString("desk"));

        m->setShellExtensionEnabled(false);
        // Disabling twice must end the same as disabling once. The reload then makes the getter
        // report the stored state, not just what the setter left in memory.
        m->setShellExtensionEnabled(false);
        m->loadSettings();
        QVERIFY(!m->shellExtensionEnabled());
        m->setShellExtensionEnabled(true);
        m->loadSettings();
        QVERIFY(m->shellExtensionEnabled());
    }
};

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included after the class
// definition.
ZELVORA_TEST_GUILESS_MAIN(TestSettingsManager)
#include "tst_settings_manager.moc"
