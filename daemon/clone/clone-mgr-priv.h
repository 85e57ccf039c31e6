#pragma once
// What the clone manager's files share.
#include "clone-mgr.h"

// clone-mgr-db.cpp
int clone_db_create_tables(sqlite3 *db);
int clone_db_save_task(sqlite3 *db, DrovCloneTask *task);
void clone_db_remove_task(sqlite3 *db, const char *repo_id);
// Calls func for every stored task (a new record the callee takes).
int clone_db_load_tasks(DrovCloneManager *mgr, void (*func)(DrovCloneManager *, DrovCloneTask *,
                                                            gboolean needs_passwd));
// Fills the more-info fields of a task; -1 when the text is not JSON.
int clone_task_parse_more_info(DrovCloneTask *task, const char *text);
DrovCloneTask *clone_task_new(DrovCloneManager *mgr);
void clone_task_free(DrovCloneTask *task);

// clone-mgr-paths.cpp
gboolean clone_task_is_running(const DrovCloneTask *task);
int clone_check_worktree_path(DrovCloneManager *mgr, const char *path, GError **error);
// 0 when a library's name can be a folder's name right below a parent
// (no separator, no "..", nothing Windows forbids); -1 with the error set.
int clone_check_folder_name(const char *name, GError **error);
// A free folder for a library below parent (g_free); NULL with the error
// set when the name cannot be a folder's name.
char *clone_gen_default_worktree(DrovCloneManager *mgr, const char *parent, const char *name,
                                 GError **error);
gboolean clone_worktree_in_use(DrovCloneManager *mgr, const char *path);
