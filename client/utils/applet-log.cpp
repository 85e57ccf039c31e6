/*
 * Writes GLib messages to a log file with a time stamp and moves the file aside when it has grown
 * too large. Initialisation creates the folder, opens the stream and then installs the handlers,
 * after which messages from any thread arrive in applet_log. The stream pointer is shared and is
 * exchanged only through swapStream, under the mutex. Rotation takes the stream away, renames the
 * file and opens a new one; messages that arrive in between go to standard output.
 */
#include "client/utils/applet-log.h"

#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

namespace {

// Bounds the time stamp only; messages are written directly and may be longer.
constexpr size_t BUFSIZE = 1024;
constexpr char kConfigDomain[] = "zelvora_config";
// GLib passes fatal and recursive messages only to handlers registered with these two flags.
constexpr auto kAllLevels = GLogLevelFlags(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION);

// Any thread may log while the GUI thread rotates: the stream is only
// touched under this lock, so a rotation never closes it under a writer.
std::mutex gStreamMutex;
FILE *gStream = nullptr;
// At 0 applet_log drops every message, until applet_log_init raises it. It is atomic because it is
// read before the lock is taken.
std::atomic<int> gLevelThreshold{0};
guint gDefaultHandler = 0;
guint gConfigHandler = 0;

struct LogPaths {
    std::string current;
    std::string old;
};

LogPaths logPaths(const char *config_dir)
{
    auto build = [config_dir](const char *name) {
        char *path = g_build_filename(config_dir, "logs", name, nullptr);
        std::string result(path);
        g_free(path);
        return result;
    };
    return {build("applet.log"), build("applet-old.log")};
}

// User-only like the client's other files, also when an older run left
// it readable to others. Close-on-exec from the start, so the daemon and
// other children never inherit the log.
FILE *openLog(const char *path)
{
    const int fd = open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    FILE *stream = nullptr;
    // The mode given to open counts only when the file is created, so an existing file needs
    // fchmod as well. If that fails, no stream is made.
    if (fchmod(fd, 0600) == 0)
        stream = fdopen(fd, "a+");
    // A successful fdopen hands the descriptor to the stream; otherwise it still has to be closed
    // here.
    if (!stream)
        close(fd);
    return stream;
}

// Hands the previous stream to the caller, who owns it from then on. Once the swap is done no
// writer can reach it, so it can be closed without the lock.
FILE *swapStream(FILE *stream)
{
    std::lock_guard<std::mutex> lock(gStreamMutex);
    FILE *previous = gStream;
    gStream = stream;
    return previous;
}

bool reopenLog(const char *path)
{
    FILE *stream = openLog(path);
    // The stream that swapStream returns is dropped, so callers must have taken the old one out
    // first, as applet_log_rename_to_old does.
    if (stream)
        swapStream(stream);
    return stream != nullptr;
}

void installHandlers()
{
    // A repeated applet_log_init replaces the handlers instead of adding a second pair. GLib's ids
    // are never 0, so 0 means not installed.
    if (gDefaultHandler)
        g_log_remove_handler(nullptr, gDefaultHandler);
    if (gConfigHandler)
        g_log_remove_handler(kConfigDomain, gConfigHandler);
    gDefaultHandler = g_log_set_handler(nullptr, kAllLevels, applet_log, nullptr);
    gConfigHandler = g_log_set_handler(kConfigDomain, kAllLevels, applet_log, nullptr);
}

} // namespace

int makeDirWithParents(const char *path)
{
    std::string folder(path);
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return g_mkdir_with_parents(folder.c_str(), 0700);
}

int applet_log_init(const char *config_dir)
{
    char *folder = g_build_filename(config_dir, "logs", nullptr);
    const int made = makeDirWithParents(folder);
    g_free(folder);
    if (made < 0)
        return -1;

    // GLib's level values grow as severity falls, so a threshold at debug admits the more severe
    // levels too.
    gLevelThreshold = G_LOG_LEVEL_DEBUG;
    const std::string path = logPaths(config_dir).current;
    FILE *stream = openLog(path.c_str());
    if (!stream) {
        g_warning("Open file %s failed errno=%d\n", path.c_str(), errno);
        return -1;
    }
    if (FILE *previous = swapStream(stream))
        fclose(previous);
    installHandlers();
    return 0;
}

void applet_log(const gchar *, GLogLevelFlags log_level, const gchar *message, gpointer)
{
    if (int(log_level) > gLevelThreshold || !message)
        return;
    // GLib ends the program after a fatal message, so the text also goes where a terminal user
    // sees it.
    if (log_level & G_LOG_FLAG_FATAL)
        fputs(message, stderr);

    char stamp[BUFSIZE];
    const time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    size_t len = strftime(stamp, sizeof stamp, "[%x %X]", &local);
    if (len == 0)
        len = BUFSIZE;  // did not fit
    // A failing check logs through GLib and so comes back into this function. It must stay ahead
    // of the lock, which one thread cannot take twice.
    g_return_if_fail(len < BUFSIZE);

    std::lock_guard<std::mutex> lock(gStreamMutex);
    if (!gStream) {
        printf("%s %s", stamp, message);
        return;
    }
    fputs(stamp, gStream);
    fputs(message, gStream);
    const size_t size = strlen(message);
    // The size test keeps the index from going below 0 for an empty message. "abc" gains a line
    // break, "abc\n" does not get a second one.
    if (size > 0 && message[size - 1] != '\n')
        fputc('\n', gStream);
    // Flushed for each message, so the last lines reach the file even if the process dies right
    // after.
    fflush(gStream);
}

void applet_log_rotate(const char *config_dir, gint64 max_bytes)
{
    const LogPaths paths = logPaths(config_dir);
    GStatBuf st;
    if (g_stat(paths.current.c_str(), &st) < 0) {
        // A log that does not exist yet is normal and needs no warning.
        if (errno != ENOENT)
            g_warning("Get log file %s stat failed errno=%d.", paths.current.c_str(), errno);
        return;
    }
    if (gint64(st.st_size) > max_bytes)
        applet_log_rename_to_old(paths.current.c_str(), paths.old.c_str());
}

int applet_log_rename_to_old(const char *log_path, const char *old_path)
{
    if (g_file_test(old_path, G_FILE_TEST_EXISTS)) {
        if (g_unlink(old_path) < 0) {
            g_warning("Delete old log file %s failed errno=%d.", old_path, errno);
            return -1;
        }
        // The stream is still open here, so this line ends up in the log that is about to be
        // renamed.
        g_message("Deleted old log file %s.", old_path);
    }

    // A failed close or rename goes back to the current log rather than
    // leaving the client without one until the next rotation.
    FILE *stream = swapStream(nullptr);
    if (stream && fclose(stream) != 0) {
        g_warning("Failed to close file %s\n", log_path);
        reopenLog(log_path);
        return -1;
    }
    if (g_rename(log_path, old_path) < 0) {
        g_warning("Rename %s to backup file failed errno=%d.\n", log_path, errno);
        reopenLog(log_path);
        return -1;
    }
    // No stream is set at this point, so applet_log prints this to standard output.
    g_message("Renamed %s to backup file %s.\n", log_path, old_path);
    if (!reopenLog(log_path)) {
        g_warning("Failed to open file %s\n", log_path);
        return -1;
    }
    return 0;
}
