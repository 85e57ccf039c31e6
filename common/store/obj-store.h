#pragma once
// Object store of one type ("commits" or "fs"): one file per object, named
// by its identifier. Version 1+ libraries keep objects under
// <data dir>/storage/<type>/<store id>/; version 0 shares <data dir>/<type>/.
// Every entry point checks the store id (a UUID) and the object id (40
// lower-case hex characters) before touching the disk.
#include <glib.h>

struct DrovFlushList;

typedef gboolean (*DrovObjFunc)(const char *store_id, int version,
                                const char *obj_id, void *user_data);

struct DrovObjStore {
    char *obj_type;
    char *v0_dir;       // <data dir>/<type>
    char *storage_dir;  // <data dir>/storage/<type>
};

// NULL (logged) when a type directory cannot be created.
DrovObjStore *drov_obj_store_new(const char *data_dir, const char *obj_type);
int drov_obj_store_init(DrovObjStore *store);
void drov_obj_store_free(DrovObjStore *store);

// 0 with a g_malloc'd buffer; -1 for invalid ids, a missing object, or an
// empty file (what a crash before the data reached the disk leaves).
int drov_obj_store_read_obj(DrovObjStore *store, const char *store_id,
                            int version, const char *obj_id, void **data,
                            int *len);
// need_sync flushes the object before it becomes visible.
int drov_obj_store_write_obj(DrovObjStore *store, const char *store_id,
                             int version, const char *obj_id, const void *data,
                             int len, gboolean need_sync);
// As write_obj without need_sync, for many objects written ahead of one
// drov_obj_store_sync: each starts its writeback as it is written, so that
// the flush finds most of the data on its way to the disk.
int drov_obj_store_write_obj_bulk(DrovObjStore *store, const char *store_id,
                                  int version, const char *obj_id,
                                  const void *data, int len);
// FALSE when the store of store_id holds no object for certain (its folder
// is missing, as before a library's first object): no need to look for
// objects one by one. TRUE when it may hold some.
gboolean drov_obj_store_may_hold(DrovObjStore *store, const char *store_id,
                                 int version);
// The folder that holds the objects of store_id (g_free); the caller has
// checked the id.
char *drov_obj_store_root(DrovObjStore *store, const char *store_id, int version);
// FALSE for invalid ids, missing and empty objects.
gboolean drov_obj_store_obj_exists(DrovObjStore *store, const char *store_id,
                                   int version, const char *obj_id);
void drov_obj_store_delete_obj(DrovObjStore *store, const char *store_id,
                               int version, const char *obj_id);
int drov_obj_store_foreach_obj(DrovObjStore *store, const char *store_id,
                               int version, DrovObjFunc func, void *user_data);
int drov_obj_store_copy_obj(DrovObjStore *store, const char *src_store_id,
                            int src_version, const char *dst_store_id,
                            int dst_version, const char *obj_id);
int drov_obj_store_remove_store(DrovObjStore *store, const char *store_id);
// Flushes every object written so far (one flush for a batch): syncs the
// whole file system, whatever else waits on it.
int drov_obj_store_sync(DrovObjStore *store);
// Flushes only the named objects: each file, and every folder from its own
// up to the data folder, so that the names survive a crash too. Cheaper
// than drov_obj_store_sync for a few objects when the file system holds
// much other unwritten data; for many, one sync of the file system is.
// -1 with errno when an id is invalid or an object cannot be flushed
// (a missing object included).
int drov_obj_store_sync_objs(DrovObjStore *store, const char *store_id,
                             int version, const char *const *obj_ids,
                             guint n_ids);
// As write_obj with need_sync, but folders it has to make are flushed in
// their parents instead of by a flush of the whole file system.
int drov_obj_store_write_obj_durable(DrovObjStore *store, const char *store_id,
                                     int version, const char *obj_id,
                                     const void *data, int len);
// Notes an object written (or found) for a commit in list, so that the
// commit's flush covers it; -1 for invalid ids.
int drov_obj_store_note_obj(DrovObjStore *store, const char *store_id,
                            int version, const char *obj_id,
                            DrovFlushList *list);
