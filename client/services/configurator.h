#pragma once
// Decides, once at start-up, the directories the client and the daemon work
// in: the configuration directory (zelvora.ini), the daemon's data
// directory named by zelvora.ini, and the worktree directory (the home
// folder for the default data directory, else its parent). The folders of
// earlier versions are moved into the XDG ones first.
#include <QObject>
#include <QString>
#include <functional>

class UserPrompts;

class Configurator : public QObject
{
    Q_OBJECT
public:
    // Chooses and creates a data directory on a first run; an empty text
    // when it could not (it reports why itself).
    using DataDirChooser = std::function<QString()>;

    // The fatal errors (an unusable data folder, say) go to prompts; without
    // them they are only logged.
    explicit Configurator(UserPrompts *prompts = nullptr);

    void checkInit();

    QString configDir() const { return mConfigDir; }
    QString drovikDir() const { return mDrovikDir; }
    QString worktreeDir() const { return mWorktreeDir; }
    bool firstUse() const { return mFirstUse; }

    // The first-run set-up (the applet's makes the folders without asking);
    // without one a first run leaves the data directory empty.
    void setDataDirChooser(DataDirChooser chooser) { mChooser = std::move(chooser); }

    static void installCustomUrlHandler();

public slots:
    void onDrovikDirSet(const QString &path);

private:
    bool needInitConfig() const;
    void initConfig();
    void validateExistingConfig();
    int readDrovikDir(QString *out);
    bool acceptDataDir(const QString &path);
    void initDrovikDir();
    static QString readPreconfiguredDirectory();
    QString iniPath() const;
    void fatal(const QString &text);

    QString mConfigDir;
    QString mDrovikDir;
    QString mWorktreeDir;
    bool mFirstUse = false;
    UserPrompts *mPrompts = nullptr;
    DataDirChooser mChooser;
};
