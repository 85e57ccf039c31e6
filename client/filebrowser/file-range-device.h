#pragma once
// The body of an upload request: `length` bytes of a local file from
// `offset`, read from disk as the request needs them, so neither a chunk
// nor a whole file is ever held in memory. The file must still have the
// size and modification time the upload began with: it is checked when the
// window opens and again before its last bytes are handed out. A file
// changed meanwhile fails the read, which aborts the request before it
// ends, so the server never completes a file made of two versions.
#include <QDateTime>
#include <QFile>
#include <QIODevice>

// What identifies one version of a local file for an upload.
struct FileStamp {
    qint64 size = -1; // -1: no such file
    QDateTime modified;

    static FileStamp of(const QString &path);
    bool isValid() const { return size >= 0; }
    bool operator==(const FileStamp &other) const { return size == other.size && modified == other.modified; }
    bool operator!=(const FileStamp &other) const { return !(*this == other); }
};

class FileRangeDevice : public QIODevice
{
    Q_OBJECT
public:
    FileRangeDevice(const QString &path, const FileStamp &expected, qint64 offset, qint64 length,
                    QObject *parent = nullptr);

    // Read-only; false when the file cannot be read or is no longer the
    // expected version (see fileChanged).
    bool open(OpenMode mode) override;
    void close() override;
    bool isSequential() const override { return false; }
    qint64 size() const override { return mLength; }
    bool seek(qint64 pos) override;
    // Whether a failed open or read was the file having changed.
    bool fileChanged() const { return mChanged; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    bool stillExpected();

    QFile mFile;
    FileStamp mExpected;
    qint64 mOffset;
    qint64 mLength;
    bool mChanged = false;
};
