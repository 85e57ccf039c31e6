#pragma once
// Process-wide state shared by the log writer and its rotation; private to
// the log files.
#include <glib.h>
#include <stdio.h>

struct DrovikLogState {
    GMutex lock;          // held while writing a line and while rotating
    FILE *log_fp;         // NULL: standard output
    char *log_path;       // "-" for standard output
    FILE *events_fp;
    char *events_path;
    GLogLevelFlags plexor_level;
    GLogLevelFlags drovik_level;
    guint debug_flags;
    gboolean echo_stderr;
};

extern DrovikLogState drovik_log_state;
