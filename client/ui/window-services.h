#pragma once
// What the windows use of the application, handed to each window family's
// constructor when it is made. The applet fills it in once
// (client/core/applet-windows.cpp) and outlives every window, so a window
// keeps a reference; a test hands in the applet's, or one of its own.
#include <QString>
#include <QVariant>
#include <functional>

#include "client/daemon-link/rpc-source.h"

class AccountManager;
class ColorManager;
class Configurator;
class DaemonManager;
class DataManager;
class DrovikTrayIcon;
class IconFont;
class LibrarySetupService;
class MainWindow;
class SettingsManager;
class WindowPrompts;

struct WindowServices {
    AccountManager *accounts = nullptr;
    // Asked anew at each use: the daemon's restart replaces the client.
    RpcSource rpc;
    WindowPrompts *prompts = nullptr;
    SettingsManager *settings = nullptr;
    Configurator *configurator = nullptr;
    ColorManager *colors = nullptr;
    LibrarySetupService *librarySetup = nullptr;
    DaemonManager *daemon = nullptr;
    // The cloud file browser's one data manager.
    DataManager *dataManager = nullptr;
    // The glyphs of the title-bar buttons and of the change marks; null,
    // or not loaded, draws the images those windows fall back on.
    const IconFont *iconFont = nullptr;
    // Null until the daemon is ready (main window), or without a screen.
    std::function<MainWindow *()> mainWindow;
    std::function<DrovikTrayIcon *()> trayIcon;
    // The configuration and data folders, once settled.
    std::function<QString()> configDir;
    std::function<QString()> dataDir;

    // The application's actions.
    // Starts the client again in these folders (the current ones when
    // empty) and quits this one.
    std::function<void(const QString &configDir, const QString &dataDir)> restart;
    std::function<void()> reloadStyle;
    std::function<void()> toggleTheme;
    std::function<void(bool manual)> checkForUpdates;
    // An entry of the administrator's preconfiguration, or the default.
    std::function<QVariant(const QString &name)> preconfigured;

    DrovikRpcClient *rpcClient() const { return rpc ? rpc() : nullptr; }
    MainWindow *window() const { return mainWindow ? mainWindow() : nullptr; }
    DrovikTrayIcon *tray() const { return trayIcon ? trayIcon() : nullptr; }
    QString configFolder() const { return configDir ? configDir() : QString(); }
    QString dataFolder() const { return dataDir ? dataDir() : QString(); }
};
