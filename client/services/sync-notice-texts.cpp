/*
 * Turns an error id reported by the daemon into what the tray should show for it. syncErrorNotice
 * first sorts out ids beyond the known range and the one id that is no error, then looks for a
 * longer message in kNotices, and otherwise falls back to the short text of the error lists.
 * Messages from the table go through fill, which translates them and puts the path in. No state is
 * kept between calls.
 */
#include "client/services/sync-notice-texts.h"

#include <QCoreApplication>

#include "client/utils/sync-error-texts.h"

namespace {

// Without its own check this id, which has no entry in kNotices, would come back as Kind Text.
constexpr int kNoError = 29;

// An id needs an entry only when the tray says more than the short text, so the numbers have gaps,
// for example 10 to 26. The text is stored untranslated: QT_TRANSLATE_NOOP merely marks it for the
// translation tools.
struct NoticeText {
    int errorId;
    const char *text; // %1: the path
};

// Ids whose tray message is more than the short text of the error lists.
const NoticeText kNotices[] = {
    {0, QT_TRANSLATE_NOOP("MessagePoller", "Failed to sync file %1\nFile is locked by other application. This file will be updated when you close the application.")},
    {1, QT_TRANSLATE_NOOP("MessagePoller", "Failed to sync folder %1\nSome file in this folder is locked by other application. This folder will be updated when you close the application.")},
    {2, QT_TRANSLATE_NOOP("MessagePoller", "Failed to sync file %1\nFile is locked by another user. Update to this file is not uploaded.")},
    {3, QT_TRANSLATE_NOOP("MessagePoller", "Failed to sync %1\nFile path contains invalid characters. It is not synced to this computer.")},
    {4, QT_TRANSLATE_NOOP("MessagePoller", "Failed to index file %1\nPlease check file permission and disk space.")},
    {5, QT_TRANSLATE_NOOP("MessagePoller", "Failed to sync %1\nFile path is ended with space or period and cannot be created on Windows.")},
    {6, QT_TRANSLATE_NOOP("MessagePoller", "Failed to sync %1\nFile path contains invalid characters. It is not synced to this computer.")},
    {7, QT_TRANSLATE_NOOP("MessagePoller", "Update to file %1 is denied by folder permission setting.")},
    {8, QT_TRANSLATE_NOOP("MessagePoller", "Syncing is denied by cloud-only permission settings %1.")},
    {9, QT_TRANSLATE_NOOP("MessagePoller", "Updates in read-only library %1 will not be uploaded.")},
    {27, QT_TRANSLATE_NOOP("MessagePoller", "Concurrent updates to file. File %1 is saved as conflict file")},
    {30, QT_TRANSLATE_NOOP("MessagePoller", "Folder %1 is moved to drovik-recycle-bin folder since it contains not-yet uploaded files.")},
    {31, QT_TRANSLATE_NOOP("MessagePoller", "Failed to sync %1\nThe name is not valid on Windows. It is not synced to this computer.")},
    {32, QT_TRANSLATE_NOOP("MessagePoller", "Library cannot be synced since it has too many files.")},
    {33, QT_TRANSLATE_NOOP("MessagePoller", "Waiting for confirmation to delete files")},
    {34, QT_TRANSLATE_NOOP("MessagePoller", "Files cannot be uploaded to this library due to file number limit settings.")},
    {35, QT_TRANSLATE_NOOP("MessagePoller", "Failed to download file %1. Please check disk space or folder permissions")},
    {37, QT_TRANSLATE_NOOP("MessagePoller", "Path has character case conflict with existing file or folder. Will not be downloaded")},
    {39, QT_TRANSLATE_NOOP("MessagePoller", "The encryption key of this library is corrupted. Please create a new library and upload files again.")},
};

// The context "MessagePoller" must be the one used in the table's marks, or the lookup finds no
// translation and returns the English text.
QString fill(const char *text, const QString &path)
{
    QString out = QCoreApplication::translate("MessagePoller", text);
    // Some messages, such as that of id 32, name no path, and QString::arg prints a warning when
    // it finds no marker to replace.
    return out.contains(QLatin1String("%1")) ? out.arg(path) : out;
}

} // namespace

SyncNotice syncErrorNotice(int errorId, const QString &path)
{
    if (errorId < 0 || errorId > kLastSyncErrorId)
        return {SyncNotice::Unknown, QString()};
    if (errorId == kNoError)
        return {SyncNotice::NotAnError, QString()};
    // Id 7 with the path a/b gives "Update to file a/b is denied by folder permission setting.";
    // id 10 matches nothing here and gets the short text, without the path.
    for (const NoticeText &notice : kNotices)
        if (notice.errorId == errorId)
            return {SyncNotice::Text, fill(notice.text, path)};
    // The library-wide errors (server, network, quota and the like) say
    // the same in the tray as in the library list.
    return {SyncNotice::Text, syncErrorIdToErrorStr(errorId)};
}
