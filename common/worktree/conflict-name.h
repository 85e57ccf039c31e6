#pragma once
// Names of conflict copies: "<stem> (DVConflict <who> <time>).<ext>".
#include <glib.h>

#define CONFLICT_MARKER " (DVConflict "

// The conflict name of path; name may be NULL. The name is cleaned first
// so that it can never add a path component.
char *conflict_copy_name(const char *path, const char *name, gint64 time);
// planned when nothing exists there, else planned with " (N)" before the
// extension for the first free N. NULL when none is free.
char *wt_fresh_name(const char *planned);
