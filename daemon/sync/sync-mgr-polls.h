#pragma once
// The server polls of folder permissions and locked files, and storing
// what they return.
#include <glib.h>

struct DrovRepoManager;
struct DrovSyncManager;

// Stores each library's user and group permissions and timestamp of a
// folder-permission poll (a list of HttpFolderPermRes); with a sync
// manager, libraries that are syncing keep their old permissions.
void sync_store_folder_perms(DrovRepoManager *repos, DrovSyncManager *skip_syncing,
                             GList *results);
// One pass of the polls of every server (the check loop).
void sync_mgr_run_polls(DrovSyncManager *mgr);
