// Hourly rotation of the daemon and events logs.
#include "log.h"
#include "log-state.h"
#include "common/utils/file-access.h"

#include <errno.h>
#include <pthread.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const unsigned ROTATE_INTERVAL_SEC = 3600;

gint64 file_size(FILE *fp)
{
    struct stat st;
    if (drov_fstat(fileno(fp), &st) < 0)
        return -1;
    return st.st_size;
}

// Closes *fp, moves path to old_path and reopens path.
// Runs under the log lock, so it only collects what went wrong; the caller
// logs it once the lock is released.
void rotate_file(FILE **fp, const char *path, const char *old_path,
                 GString *problems)
{
    if (drov_fclose(*fp) != 0) {
        // The stream is gone whatever fclose reports; reopen to keep logging.
        g_string_append_printf(problems, "Failed to close file %s\n", path);
        *fp = drov_fopen(path, "a+");
        return;
    }
    *fp = NULL;
    if (drov_rename(path, old_path) < 0) {
        g_string_append_printf(problems, "Failed to rename %s to %s, error: %s\n",
                               path, old_path, strerror(errno));
    } else if (!(*fp = drov_fopen(path, "a+"))) {
        g_string_append_printf(problems, "Failed to open file %s\n", path);
    }
}

// The old copy lives next to the file it was rotated from.
void rotate_beside(FILE **fp, const char *path, const char *old_name,
                   GString *problems)
{
    char *dir = g_path_get_dirname(path);
    char *old_path = g_build_filename(dir, old_name, NULL);
    rotate_file(fp, path, old_path, problems);
    g_free(old_path);
    g_free(dir);
}

gboolean needs_rotation(FILE *fp, gint64 max_size)
{
    return fp && file_size(fp) >= max_size;
}

gpointer rotate_thread(gpointer)
{
    for (;;) {
        drovik_log_rotate_check(DROVIK_LOG_ROTATE_SIZE);
        g_usleep((gulong)ROTATE_INTERVAL_SEC * G_USEC_PER_SEC);
    }
    return NULL;
}

}  // namespace

void drovik_log_rotate_check(gint64 max_size)
{
    DrovikLogState &s = drovik_log_state;
    GString *problems = g_string_new(NULL);
    g_mutex_lock(&s.lock);
    if (g_strcmp0(s.log_path, "-") != 0 && needs_rotation(s.log_fp, max_size))
        rotate_beside(&s.log_fp, s.log_path, "drovik-old.log", problems);
    if (needs_rotation(s.events_fp, max_size))
        rotate_beside(&s.events_fp, s.events_path, "events-old.log", problems);
    g_mutex_unlock(&s.lock);
    if (problems->len > 0)
        g_warning("%s", problems->str);
    g_string_free(problems, TRUE);
}

int drovik_log_rotate_to(const char *path)
{
    DrovikLogState &s = drovik_log_state;
    GString *problems = g_string_new(NULL);
    g_mutex_lock(&s.lock);
    if (s.log_fp)
        rotate_file(&s.log_fp, s.log_path, path, problems);
    g_mutex_unlock(&s.lock);
    int ret = problems->len > 0 ? -1 : 0;
    if (ret < 0)
        g_warning("%s", problems->str);
    g_string_free(problems, TRUE);
    return ret;
}

int drovik_log_rotate_start(void)
{
    GError *error = NULL;
    GThread *thread = g_thread_try_new("log-rotate", rotate_thread, NULL, &error);
    if (!thread) {
        g_warning("Failed to start log rotate thread: %s\n", error->message);
        g_error_free(error);
        return -1;
    }
    g_thread_unref(thread);  // detached: it lives as long as the process
    return 0;
}
