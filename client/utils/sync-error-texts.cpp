/*
 * Turns a sync-error id into a translated text for the user. One table holds the short texts with
 * the id as index; a second, searched by id, holds longer texts for some of the ids. The detailed
 * lookup tries the second table first and falls back to the short one, so an id found in neither
 * ends in a warning and an empty string. Both tables are constant and keep the untranslated source
 * strings; translation happens at each call, so a text follows the translators installed at that
 * moment.
 */
#include "client/utils/sync-error-texts.h"

#include <QCoreApplication>
#include <QDebug>
#include <iterator>

namespace {

// Indexed by the daemon's sync-error id; nullptr where the id has no text.
const char *const kShortTexts[] = {
    QT_TRANSLATE_NOOP("QObject", "File is locked by another application"),
    QT_TRANSLATE_NOOP("QObject", "Folder is locked by another application"),
    QT_TRANSLATE_NOOP("QObject", "File is locked by another user"),
    QT_TRANSLATE_NOOP("QObject", "Path is invalid"),
    QT_TRANSLATE_NOOP("QObject", "Error when indexing"),
    QT_TRANSLATE_NOOP("QObject", "Path ends with space or period character"),
    QT_TRANSLATE_NOOP("QObject", "Path contains invalid characters like '|' or ':'"),
    QT_TRANSLATE_NOOP("QObject", "Update to file denied by folder permission setting"),
    QT_TRANSLATE_NOOP("QObject", "Syncing is denied by cloud-only permission settings"),
    QT_TRANSLATE_NOOP("QObject", "Created or updated a file in a non-writable library or folder"),
    QT_TRANSLATE_NOOP("QObject", "Permission denied on server"),
    QT_TRANSLATE_NOOP("QObject", "Do not have write permission to the library"),
    QT_TRANSLATE_NOOP("QObject", "Storage quota full"),
    QT_TRANSLATE_NOOP("QObject", "Network error"),
    QT_TRANSLATE_NOOP("QObject", "Cannot resolve proxy address"),
    QT_TRANSLATE_NOOP("QObject", "Cannot resolve server address"),
    QT_TRANSLATE_NOOP("QObject", "Cannot connect to server"),
    QT_TRANSLATE_NOOP("QObject", "Failed to establish secure connection. Please check server SSL certificate"),
    QT_TRANSLATE_NOOP("QObject", "Data transfer was interrupted. Please check network or firewall"),
    QT_TRANSLATE_NOOP("QObject", "Data transfer timed out. Please check network or firewall"),
    QT_TRANSLATE_NOOP("QObject", "Unhandled http redirect from server. Please check server cofiguration"),
    QT_TRANSLATE_NOOP("QObject", "Server error"),
    QT_TRANSLATE_NOOP("QObject", "Internal data corrupt on the client. Please try to resync the library"),
    QT_TRANSLATE_NOOP("QObject", "Failed to write data on the client. Please check disk space or folder permissions"),
    QT_TRANSLATE_NOOP("QObject", "Library deleted on server"),
    QT_TRANSLATE_NOOP("QObject", "Library damaged on server"),
    QT_TRANSLATE_NOOP("QObject", "Not enough memory"),
    QT_TRANSLATE_NOOP("QObject", "Concurrent updates to file. File is saved as conflict file"),
    QT_TRANSLATE_NOOP("QObject", "Unknown error"),
    nullptr, // 29: no error
    QT_TRANSLATE_NOOP("QObject", "A folder that may contain not-yet-uploaded files is moved to drovik-recycle-bin folder."),
    nullptr, // 31: name invalid on Windows, shown through its file entry
    QT_TRANSLATE_NOOP("QObject", "Library cannot be synced since it has too many files."),
    QT_TRANSLATE_NOOP("QObject", "Waiting for confirmation to delete files"),
    QT_TRANSLATE_NOOP("QObject", "Files cannot be uploaded to this library due to file number limit settings."),
    QT_TRANSLATE_NOOP("QObject", "Failed to download file. Please check disk space or folder permissions"),
    QT_TRANSLATE_NOOP("QObject", "Failed to upload file blocks. Please check network or firewall"),
    QT_TRANSLATE_NOOP("QObject", "Path has character case conflict with existing file or folder. Will not be downloaded"),
    QT_TRANSLATE_NOOP("QObject", "Syncing is stopped by logout. Please re-sync the library if needed"),
    QT_TRANSLATE_NOOP("QObject", "Metadata corrupted, click here for more information"),
    QT_TRANSLATE_NOOP("QObject", "The server is missing data this library's upload relies on; the upload will be tried again"),
};

// Stops the build when the last id is raised without a new row: ids 0 to 40 need 41 rows. Only the
// count is checked, so a row put in the wrong place still compiles and shifts the texts of other
// ids. New rows go at the end, and an id without a text keeps a nullptr row to hold its place.
static_assert(std::size(kShortTexts) == kLastSyncErrorId + 1);

// A row of the sparse table. It stores its id because its position says nothing here; if two rows
// had the same id, the first would win.
struct DetailedText {
    int errorId;
    const char *text;
};

// Whole texts, not short text + suffix, so each translates on its own.
const DetailedText kDetailedTexts[] = {
    {0, QT_TRANSLATE_NOOP("QObject", "File is locked by another application. Right click and choose \"Show sync errors\" to find details")},
    {4, QT_TRANSLATE_NOOP("QObject", "Error when indexing. Right click and choose \"Show sync errors\" to find details")},
    {5, QT_TRANSLATE_NOOP("QObject", "Path ends with space or period character. Right click and choose \"Show sync errors\" to find details")},
    {6, QT_TRANSLATE_NOOP("QObject", "Path contains invalid characters like '|' or ':'. Right click and choose \"Show sync errors\" to find details")},
    {9, QT_TRANSLATE_NOOP("QObject", "Created or updated a file in a non-writable library or folder. Right click and choose \"Show sync errors\" to find details")},
    {30, QT_TRANSLATE_NOOP("QObject", "A folder that may contain not-yet-uploaded files is moved to drovik-recycle-bin folder. Right click and choose \"Show sync errors\" to find details")},
    {35, QT_TRANSLATE_NOOP("QObject", "Failed to download file. Please check disk space or folder permissions. Right click and choose \"Show sync errors\" to find details")},
    {37, QT_TRANSLATE_NOOP("QObject", "Path has character case conflict with existing file or folder. Will not be downloaded. Right click and choose \"Show sync errors\" to find details")},
};

// The context "QObject" has to match the one in the QT_TRANSLATE_NOOP marks, or the lookup misses
// and returns the English source text.
QString translated(const char *text)
{
    return QCoreApplication::translate("QObject", text);
}

} // namespace

QString syncErrorIdToErrorStr(int errorId)
{
    // The range is tested before the index is used, the null row last. 12 gives "Storage quota
    // full"; 29 is in range but its row is null; -1 and 41 fail on the range.
    if (errorId >= 0 && errorId < int(std::size(kShortTexts)) && kShortTexts[errorId])
        return translated(kShortTexts[errorId]);
    // Reached for the null rows as well as for ids out of range, so asking for 29, "no error",
    // logs a warning too.
    qWarning("Unknown sync error");
    return QString();
}

QString syncErrorIdToDetailedErrorStr(int errorId)
{
    for (const DetailedText &entry : kDetailedTexts) {
        if (entry.errorId == errorId)
            return translated(entry.text);
    }
    // 37 is found above and gets the text that says where to look; 13 has no row there and comes
    // back as "Network error".
    return syncErrorIdToErrorStr(errorId);
}
