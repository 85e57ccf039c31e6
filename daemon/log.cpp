/*
 * Routes GLib messages from the default and "Plexor" domains through a level threshold each into
 * one daemon log, and writes events to a second file without any threshold. Each line gets its
 * time prefix first and is then written and flushed under the lock in drovik_log_state, which also
 * guards opening, closing and swapping the streams. Code holding that lock must not log, since the
 * handlers take it again. Debug flags are a separate atomic filter in front of the default domain.
 */
#include "log.h"

#include "log-state.h"

#include <string.h>
#include <time.h>

#include "common/utils/file-access.h"
#include "common/utils/paths.h"

// Zeroed static storage is a valid GMutex, so the lock needs no init call, and a NULL log_fp means
// standard output from the start.
DrovikLogState drovik_log_state = {};

namespace {

const char *PLEXOR_DOMAIN = "Plexor";

// Matching is exact and case-sensitive; NULL or an unknown name yields the fallback.
GLogLevelFlags level_from_name(const char *name, GLogLevelFlags fallback)
{
    if (g_strcmp0(name, "debug") == 0)
        return G_LOG_LEVEL_DEBUG;
    if (g_strcmp0(name, "info") == 0)
        return G_LOG_LEVEL_INFO;
    if (g_strcmp0(name, "warning") == 0)
        return G_LOG_LEVEL_WARNING;
    return fallback;
}

// Formatted before the log lock is taken: a failed check logs, and logging
// under the lock would deadlock.
gboolean make_prefix(char prefix[1024])
{
    time_t now = time(NULL);
    struct tm tm;
    localtime_r(&now, &tm);
    size_t len = strftime(prefix, 1024, "[%x %X] ", &tm);
    if (len == 0)
        len = 1024;  // strftime reports an overflow as 0
    g_return_val_if_fail(len < 1024, FALSE);
    return TRUE;
}

// Callers hold the log lock so that a line never lands in a file the
// rotation is closing.
void write_line(FILE *fp, const char *prefix, const char *message)
{
    // Our own messages end in "\n"; those of the libraries we use may not.
    const char *end = g_str_has_suffix(message, "\n") ? "" : "\n";
    if (fp) {
        fprintf(fp, "%s%s%s", prefix, message, end);
        // Flushed per line so that a crash does not lose lines sitting in the stdio buffer.
        fflush(fp);
    } else {
        fprintf(stdout, "%s %s%s", prefix, message, end);
        fflush(stdout);
    }
}

void log_to_daemon_file(GLogLevelFlags level, GLogLevelFlags threshold,
                        const char *message)
{
    // GLib gives severe levels smaller bits: with an INFO threshold (64), a warning (16) passes
    // and debug (128) is dropped. The mask strips the fatal and recursion flags, which would
    // distort the comparison.
    if ((level & G_LOG_LEVEL_MASK) > threshold)
        return;
    char prefix[1024];
    if (!make_prefix(prefix))
        return;
    DrovikLogState &s = drovik_log_state;
    g_mutex_lock(&s.lock);
    write_line(s.log_fp, prefix, message);
    // Echoes warnings and worse, and only when a file is open; otherwise the line has already gone
    // to standard output.
    if (s.echo_stderr && s.log_fp && (level & G_LOG_LEVEL_MASK) <= G_LOG_LEVEL_WARNING)
        fprintf(stderr, "%s%s", message, g_str_has_suffix(message, "\n") ? "" : "\n");
    g_mutex_unlock(&s.lock);
}

void drovik_log(const char *, GLogLevelFlags level, const char *message, gpointer)
{
    log_to_daemon_file(level, drovik_log_state.drovik_level, message);
}

void plexor_log(const char *, GLogLevelFlags level, const char *message, gpointer)
{
    log_to_daemon_file(level, drovik_log_state.plexor_level, message);
}

// On success the caller owns both the stream and the expanded path. On failure expanded_out is
// left untouched, so callers set it to NULL beforehand.
FILE *open_expanded(const char *path, char **expanded_out)
{
    char *expanded = drov_expand_path(path);
    if (!expanded)
        return NULL;
    FILE *fp = drov_fopen(expanded, "a+");
    if (!fp) {
        g_free(expanded);
        return NULL;
    }
    *expanded_out = expanded;
    return fp;
}

}  // namespace

// May be called again: the previous stream and path are released under the lock before the new
// ones are set. If opening fails, log_fp stays NULL and logging continues on standard output.
int drovik_log_init(const char *log_path, const char *plexor_level,
                    const char *drovik_level)
{
    DrovikLogState &s = drovik_log_state;
    const GLogLevelFlags all = (GLogLevelFlags)(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL |
                                                G_LOG_FLAG_RECURSION);
    g_log_set_handler(NULL, all, drovik_log, NULL);
    g_log_set_handler(PLEXOR_DOMAIN, all, plexor_log, NULL);
    s.plexor_level = level_from_name(plexor_level, G_LOG_LEVEL_INFO);
    s.drovik_level = level_from_name(drovik_level, G_LOG_LEVEL_DEBUG);

    g_mutex_lock(&s.lock);
    if (s.log_fp)
        drov_fclose(s.log_fp);
    s.log_fp = NULL;
    g_free(s.log_path);
    s.log_path = NULL;
    int ret = 0;
    if (g_strcmp0(log_path, "-") == 0) {
        s.log_path = g_strdup("-");
    } else if (!(s.log_fp = open_expanded(log_path, &s.log_path))) {
        ret = -1;
    }
    g_mutex_unlock(&s.lock);
    // Logged only after the unlock, because g_message ends up in drovik_log, which takes the same
    // non-recursive lock.
    if (ret < 0)
        g_message("Failed to open file %s\n", log_path);
    return ret;
}

int drovik_events_log_init(const char *path)
{
    DrovikLogState &s = drovik_log_state;
    g_mutex_lock(&s.lock);
    if (s.events_fp)
        drov_fclose(s.events_fp);
    g_free(s.events_path);
    s.events_path = NULL;
    // A failed open stores NULL here, and drovik_event_message then drops events silently instead
    // of falling back to standard output.
    s.events_fp = open_expanded(path, &s.events_path);
    int ret = s.events_fp ? 0 : -1;
    g_mutex_unlock(&s.lock);
    if (ret < 0)
        g_message("Failed to open event file %s\n", path);
    return ret;
}

void drovik_log_close(void)
{
    DrovikLogState &s = drovik_log_state;
    g_mutex_lock(&s.lock);
    if (s.log_fp)
        drov_fclose(s.log_fp);
    if (s.events_fp)
        drov_fclose(s.events_fp);
    // Clearing both pointers makes a second close harmless; later daemon messages go to standard
    // output and later events are dropped.
    s.log_fp = s.events_fp = NULL;
    g_mutex_unlock(&s.lock);
}

void drovik_log_set_echo_stderr(gboolean echo)
{
    g_mutex_lock(&drovik_log_state.lock);
    drovik_log_state.echo_stderr = echo;
    g_mutex_unlock(&drovik_log_state.lock);
}

void drovik_event_message(const char *message)
{
    char prefix[1024];
    if (!make_prefix(prefix))
        return;
    DrovikLogState &s = drovik_log_state;
    g_mutex_lock(&s.lock);
    if (s.events_fp)
        write_line(s.events_fp, prefix, message);
    g_mutex_unlock(&s.lock);
}

// The stream stays owned by the log state, and rotation or closing can end it, so it must not be
// closed or kept by the caller. NULL stands for standard output.
FILE *drovik_log_file(void)
{
    return drovik_log_state.log_fp;
}

void drovik_debug_set_flags(const char *flags_string)
{
    static const GDebugKey keys[] = {
        {"Transfer", DROVIK_DEBUG_TRANSFER}, {"Sync", DROVIK_DEBUG_SYNC},
        {"Watch", DROVIK_DEBUG_WATCH},       {"Http", DROVIK_DEBUG_HTTP},
        {"Merge", DROVIK_DEBUG_MERGE},       {"Curl", DROVIK_DEBUG_CURL},
        {"Notification", DROVIK_DEBUG_NOTIFICATION},
        {"Other", DROVIK_DEBUG_OTHER},
    };
    // "Sync,Http" gives the two bits combined; names match without regard to case, and unknown
    // ones add nothing.
    guint flags = g_parse_debug_string(flags_string, keys, G_N_ELEMENTS(keys));
    drovik_debug_set_flag_bits(flags);
    g_message("Set debug flags %#x\n", flags);
}

void drovik_debug_set_flag_bits(guint flags)
{
    // Bits are only ever added, so a second call widens the set and cannot switch a flag off.
    g_atomic_int_or(&drovik_log_state.debug_flags, flags);
}

gboolean drovik_debug_flag_is_set(guint flag)
{
    return (g_atomic_int_get(&drovik_log_state.debug_flags) & flag) != 0;
}

void drovik_debug_log(guint flag, const char *format, ...)
{
    if (!drovik_debug_flag_is_set(flag))
        return;
    va_list args;
    va_start(args, format);
    // A set flag is not enough on its own: the message is sent at debug level, so a drovik_level
    // of info still drops it.
    g_logv(NULL, G_LOG_LEVEL_DEBUG, format, args);
    va_end(args);
}
