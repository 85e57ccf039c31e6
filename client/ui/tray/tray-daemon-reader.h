#pragma once
// The tray's daemon reads (the transfer rates, whether any file failed to
// sync), made on a thread of their own so that neither the menu nor the
// once-a-second refresh waits for the daemon on the GUI thread. The tray
// asks with read(); each answer comes back queued (answered). A read asked
// while one is out is made once that one has answered.
#include <QMetaType>
#include <QObject>
#include <QThread>
#include <memory>

struct TrayReading {
    bool ratesRead = false; // the rates were asked for and the daemon gave them
    int uploadRate = 0;
    int downloadRate = 0;
    bool errorsRead = false; // the daemon answered about sync errors
    bool hasSyncErrors = false;
};

Q_DECLARE_METATYPE(TrayReading)

// What the tray reads from the daemon, behind an interface so that tests
// can hand in a daemon of their own. Used on the reading thread only.
class TrayDaemonSource
{
public:
    virtual ~TrayDaemonSource() = default;
    // 0, or -1 when the daemon did not answer (the outputs are then unset).
    virtual int transferRates(int *upload, int *download) = 0;
    virtual int hasSyncErrors(bool *has) = 0;

    // The applet's daemon through a connection of the reading thread's own.
    static std::unique_ptr<TrayDaemonSource> ownConnection();
};

// Reads the source on the reading thread.
class TrayReadWorker : public QObject
{
    Q_OBJECT
public:
    explicit TrayReadWorker(TrayDaemonSource *source) : mSource(source) {}

public slots:
    void read(bool rates);

signals:
    void done(const TrayReading &reading);

private:
    TrayDaemonSource *mSource;
};

class TrayDaemonReader : public QObject
{
    Q_OBJECT
public:
    explicit TrayDaemonReader(std::unique_ptr<TrayDaemonSource> source, QObject *parent = nullptr);
    // Waits for the read in progress, if any.
    ~TrayDaemonReader() override;

    // Asks for a reading; the rates only when `rates` is set.
    void read(bool rates);

signals:
    void answered(const TrayReading &reading);
    // To the thread.
    void readRequested(bool rates);

private:
    void onAnswer(const TrayReading &reading);

    std::unique_ptr<TrayDaemonSource> mSource;
    QThread mThread;
    bool mOut = false;
    bool mAgain = false;
    bool mAgainRates = false;
};
