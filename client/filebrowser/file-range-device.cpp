/*
 * Presents one byte range of a file as a read-only device whose positions run from 0 to the
 * range's length. The file's stamp is compared with the expected one on opening and again before
 * the range's last bytes are handed over, so a file changed in between makes the read fail instead
 * of completing a mixed upload.
 */
#include "client/filebrowser/file-range-device.h"

#include <QFileInfo>

FileStamp FileStamp::of(const QString &path)
{
    const QFileInfo info(path);
    FileStamp stamp;
    // For a missing file or a folder both fields keep their defaults.
    if (info.isFile()) {
        stamp.size = info.size();
        stamp.modified = info.lastModified();
    }
    return stamp;
}

FileRangeDevice::FileRangeDevice(const QString &path, const FileStamp &expected, qint64 offset, qint64 length,
                                 QObject *parent)
    : QIODevice(parent), mFile(path), mExpected(expected), mOffset(offset), mLength(length)
{
}

bool FileRangeDevice::open(OpenMode mode)
{
    // Reset on each opening, so an earlier change is not reported for a new attempt.
    mChanged = false;
    if ((mode & ReadWrite) != ReadOnly) {
        setErrorString(QStringLiteral("read only"));
        return false;
    }
    if (!mFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        setErrorString(mFile.errorString());
        return false;
    }
    // The range must lie wholly within the expected size: offset 900 with length 200 is refused
    // for a file of 1000 bytes.
    if (!stillExpected() || mOffset + mLength > mExpected.size || !mFile.seek(mOffset)) {
        mFile.close();
        return false;
    }
    // The multipart reader and the network layer buffer already.
    return QIODevice::open(mode | Unbuffered);
}

void FileRangeDevice::close()
{
    mFile.close();
    QIODevice::close();
}

bool FileRangeDevice::seek(qint64 pos)
{
    if (pos < 0 || pos > mLength || !QIODevice::seek(pos))
        return false;
    // The device's own position and the file's must move together: with offset 1000, position 50
    // is byte 1050 of the file.
    return mFile.seek(mOffset + pos);
}

bool FileRangeDevice::stillExpected()
{
    // Looks at the path, not at the open handle, so a file put in the old one's place is noticed
    // as well when its stamp differs.
    if (FileStamp::of(mFile.fileName()) == mExpected)
        return true;
    mChanged = true;
    setErrorString(tr("The file was changed during the upload"));
    return false;
}

qint64 FileRangeDevice::readData(char *data, qint64 maxSize)
{
    // Keeps reads inside the range: with length 100 and position 60, a request for 64 bytes gets
    // 40. Those reach the end (60 + 40 = 100) and so trigger the last stamp check below.
    const qint64 want = qMin(maxSize, mLength - pos());
    if (want <= 0)
        return 0;
    const qint64 got = mFile.read(data, want);
    if (got != want) {
        // Shorter than it was: changed, or no longer readable.
        if (stillExpected())
            setErrorString(mFile.errorString());
        return -1;
    }
    // The last bytes go out only for the version the upload began with.
    if (pos() + got == mLength && !stillExpected())
        return -1;
    return got;
}
