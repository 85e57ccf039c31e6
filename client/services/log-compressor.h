#pragma once
// Packs redacted copies of the "logs" folder into one zip archive, on a
// thread of the global pool. The archive name and the folder are settled on
// the GUI thread before the run; a run whose upload was cancelled meanwhile
// removes its archive itself.
#include <QObject>
#include <QRunnable>
#include <QStringList>
#include <atomic>
#include <memory>

class LogDirCompressor : public QObject, public QRunnable
{
    Q_OBJECT
public:
    // "logs-yyyy.MM.dd-hh.mm.ss-<user>.zip" beside the logs folder.
    static QString archivePathFor(const QString &logsDir, const QString &username);

    LogDirCompressor(const QString &logsDir, const QString &archivePath,
                     std::shared_ptr<std::atomic<bool>> cancelled);

public slots:
    void run() override;

signals:
    // files: what the archive holds, as "name (size)" lines.
    void compressFinished(bool success, const QString &compressedFileName = QString(),
                          const QStringList &files = QStringList());

private:
    bool stage(const QString &stagingDir, QStringList *files);

    const QString mLogsDir;
    const QString mArchivePath;
    const std::shared_ptr<std::atomic<bool>> mCancelled;
};
