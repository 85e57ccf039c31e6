#pragma once

#include <QObject>
#include <QString>
#include <functional>

class ColorManager;

// The applet object: the one owner of the client's managers. For now it holds
// what the common widgets need (the colour manager, the client id and the
// fatal-error exit); the application core grows it into the full object.
class DrovikApplet : public QObject
{
    Q_OBJECT
public:
    using FatalErrorHandler = std::function<void(const QString& text)>;

    explicit DrovikApplet(QObject* parent = nullptr);
    ~DrovikApplet() override;

    ColorManager* colorManager() const { return mColorManager; }

    // Where the client keeps its configuration (plexor.conf) and data (id file).
    void setDirectories(const QString& configDir, const QString& dataDir);
    QString configDir() const { return mConfigDir; }
    QString dataDir() const { return mDataDir; }

    QString getUniqueClientId();

    // Shows the text and leaves the event loop with status 1, once.
    void errorAndExit(const QString& text);
    bool inExit() const { return mInExit; }
    // Replaces the warning box and the exit (tests, headless runs).
    void setFatalErrorHandler(FatalErrorHandler handler) { mFatalErrorHandler = std::move(handler); }

private:
    QString readIdFile(const QString& path);
    QString legacyClientId() const;
    bool writeIdFile(const QString& path, const QString& id);

    ColorManager* mColorManager = nullptr;
    QString mConfigDir;
    QString mDataDir;
    QString mClientId;
    bool mInExit = false;
    FatalErrorHandler mFatalErrorHandler;
};

// The process's single applet, set by the entry point; null before that.
extern DrovikApplet* gApplet;
