#pragma once
// Marking a file read-only for the current user while another user holds
// its server lock. Permission bits do the job here: read-only clears the
// write bits, read-write sets the owner's. The mark and the bits it took
// away are remembered in the stream "drov-perm" so unsetting restores them.
#include <glib.h>

#define DROV_PATH_PERM_RO 1
#define DROV_PATH_PERM_RW 2

// 0 or -1. Symbolic links are refused at the top and skipped below.
int drov_set_path_permission(const char *path, int perm, gboolean recursive);
int drov_unset_path_permission(const char *path, gboolean recursive);
// DROV_PATH_PERM_RO, DROV_PATH_PERM_RW, or 0 without a mark of ours.
int drov_get_path_permission(const char *path);
