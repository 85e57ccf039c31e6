#pragma once
// Automatic updates on Linux: the distribution's package manager installs
// new versions, so this back end only keeps the user's automatic-check
// choice (in the key store, where the Windows update library keeps it) and
// tells the user of a new version. It never downloads or runs code.
#include <QObject>
#include <QString>

#include "client/services/auto-update-adapter.h"

class LinuxAutoUpdateAdapter : public QObject, public AutoUpdateAdapter
{
    Q_OBJECT
public:
    static const char kRegistryPath[];
    static const char kCheckValueName[];

    void prepare() override;
    void init() override { mInitialized = true; }
    void cleanup() override { mInitialized = false; }
    void checkNow(bool withUi) override;
    bool autoUpdateEnabled() override;
    void setAutoUpdateEnabled(bool enabled) override;

    // The feed named by DROVIK_CLIENT_APPCAST_URI, else the built-in one.
    static QString feedUrl();
    const QString &preparedFeedUrl() const { return mFeedUrl; }
    bool initialized() const { return mInitialized; }

signals:
    // withUi: the user asked; a box tells. Otherwise a tray balloon does,
    // when automatic checking is on.
    void newVersionAnnounced(bool withUi);

private:
    QString mFeedUrl;
    bool mInitialized = false;
};
