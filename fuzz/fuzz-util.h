#pragma once
// Shared by the fuzz targets: silence the parsers' log lines (they would
// slow the run to a crawl) and stop on a broken invariant.
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>

static inline void fuzz_drop_log(const char *, GLogLevelFlags, const char *, gpointer)
{
}

// Call from LLVMFuzzerInitialize.
static inline void fuzz_quiet_logs(void)
{
    g_log_set_default_handler(fuzz_drop_log, NULL);
}

// A property every input must keep; a failure is a finding.
#define FUZZ_CHECK(cond)                                                   \
    do {                                                                   \
        if (!(cond)) {                                                     \
            fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__,    \
                    __LINE__, #cond);                                      \
            abort();                                                       \
        }                                                                  \
    } while (0)
