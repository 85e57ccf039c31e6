#pragma once
// The daemon log ("zelvora.log"), the events log ("events.log"), debug flags
// and their rotation. Everything is written through GLib's logging, so any
// thread may log at any time.
#include <glib.h>
#include <stdio.h>

enum {
    DROVIK_DEBUG_TRANSFER = 1 << 1,
    DROVIK_DEBUG_SYNC = 1 << 2,
    DROVIK_DEBUG_WATCH = 1 << 3,
    DROVIK_DEBUG_HTTP = 1 << 4,
    DROVIK_DEBUG_MERGE = 1 << 5,
    DROVIK_DEBUG_CURL = 1 << 6,
    DROVIK_DEBUG_NOTIFICATION = 1 << 7,
    DROVIK_DEBUG_OTHER = 1 << 8,
};

// Files are rotated once they reach this size, checked hourly.
#define DROVIK_LOG_ROTATE_SIZE ((gint64)314572800)

// log_path "-" writes to standard output (never rotated). Level names are
// "debug", "info" or "warning"; anything else keeps the default (plexor:
// info, daemon: debug). 0 or -1.
int drovik_log_init(const char *log_path, const char *plexor_level,
                    const char *drovik_level);
int drovik_events_log_init(const char *path);
// Closes both files; later lines go to standard output.
void drovik_log_close(void);

// While set, warnings and worse also reach standard error: failures during
// start-up are then seen by whoever started the daemon, not only in the log.
void drovik_log_set_echo_stderr(gboolean echo);

// One line of the events log; nothing when it is not open.
void drovik_event_message(const char *message);

// Hourly rotation on a detached thread; 0 or -1.
int drovik_log_rotate_start(void);
// One rotation pass with the given size limit (the thread uses
// DROVIK_LOG_ROTATE_SIZE).
void drovik_log_rotate_check(gint64 max_size);
// Moves the daemon log to path and reopens it; 0 or -1.
int drovik_log_rotate_to(const char *path);

void drovik_debug_set_flags(const char *flags_string);
void drovik_debug_set_flag_bits(guint flags);
gboolean drovik_debug_flag_is_set(guint flag);
void drovik_debug_log(guint flag, const char *format, ...) G_GNUC_PRINTF(2, 3);

// The open daemon log (NULL for standard output or when closed). Verbose
// HTTP traces must go through drovik_log_http_trace instead, which hides
// credentials.
FILE *drovik_log_file(void);

// Writes a verbose HTTP trace (header or text lines) to the daemon log with
// the values of credential headers replaced by "<hidden>".
void drovik_log_http_trace(const char *data, size_t size);
// Copy of one header line with its value hidden when the header carries a
// credential (Authorization, cookies, tokens, passwords).
char *drovik_log_redact_header_line(const char *line);

// Source position in front of the message, as every daemon line carries.
#define drovik_warning(fmt, ...) \
    g_warning("%s(%d): " fmt, __FILE__, __LINE__, ##__VA_ARGS__)
#define drovik_message(fmt, ...) \
    g_message("%s(%d): " fmt, __FILE__, __LINE__, ##__VA_ARGS__)
#define drovik_info(fmt, ...) \
    g_info("%s(%d): " fmt, __FILE__, __LINE__, ##__VA_ARGS__)
#define drovik_debug(flag, fmt, ...) \
    drovik_debug_log(flag, "%.10s(%d): " fmt, __FILE__, __LINE__, ##__VA_ARGS__)
