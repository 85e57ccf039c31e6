#pragma once
// The one place the client talks to about automatic updates. When the
// applet's update schedule decides to offer a new version it calls start()
// and then checkNow(). The first start on a machine switches automatic
// checking on once; the preconfiguration value "PreconfigureEnableAutoUpdate"
// ("1" or "0") forces it at every start.
#include <QObject>
#include <functional>

#include "client/services/app-singleton.h"

class LinuxAutoUpdateAdapter;

class AutoUpdateService : public QObject
{
    Q_OBJECT
public:
    // A preconfiguration value by name, expanded; empty when not set.
    using Preconfiguration = std::function<QString(const QString &name)>;

    static AutoUpdateService *instance();

    // The application hands in its preconfiguration when it is made.
    void setPreconfiguration(Preconfiguration preconfiguration) { mPreconfiguration = std::move(preconfiguration); }
    void start();
    void stop();
    void checkNow(bool withUi);
    bool autoUpdateEnabled();
    void setAutoUpdateEnabled(bool enabled);
    bool isAutoUpdateAvailable() const;

    LinuxAutoUpdateAdapter *adapter() const { return mAdapter; }

private:
    template <typename T> friend T *appSingleton();
    AutoUpdateService();
    void applyAutoUpdateSettings();

    LinuxAutoUpdateAdapter *mAdapter;
    Preconfiguration mPreconfiguration;
};
