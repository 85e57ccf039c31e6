#pragma once
// Many objects of one store written together, as a download stores the
// objects of a package or a commit the blocks and file objects it makes:
// the store's folder is opened once and each object is named relative to
// it, so that no write walks the whole data path again. Every object goes
// to a temporary name first and takes its name in one rename: a crash
// leaves it whole or absent, never a part of it at its name. An object
// store's temporary files lie beside the objects ("<name>.XXXXXX", which
// listings skip); the block store's in its own temporary folder, since
// its listings count every name. Nothing is flushed here: the caller
// flushes the batch once before anything names its objects.
#include <glib.h>

struct DrovObjStore;
struct DrovObjBatch;

// NULL (logged) for an invalid store id or a store folder that cannot be
// made or opened.
DrovObjBatch *drov_obj_batch_open(DrovObjStore *store, const char *store_id,
                                  int version);
// A batch over the fan-out folder dir whose temporary files go to tmp_dir
// (the same file system), both made when missing. An object of the store
// is its stored bytes (a block: its id is their hash), so one held at a
// name with another size is what a crash left, not an object. NULL (logged)
// when a folder cannot be made or opened.
DrovObjBatch *drov_obj_batch_open_blocks(const char *dir, const char *tmp_dir);
// Writes one object; 0, or -1 (logged, errno set; EINVAL for an invalid
// id) with nothing left at its name or a temporary one.
int drov_obj_batch_write(DrovObjBatch *batch, const char *obj_id,
                         const void *data, int len);
// As drov_obj_batch_write, but an object the store holds already is kept
// (one that is empty, what a crash before its data reached the disk
// leaves, is replaced; in a block batch one of another size too): the
// object takes its name only where there is none, so that an object new
// to the store costs no look-up before it is written. 0 (written or
// kept), or -1 as drov_obj_batch_write.
int drov_obj_batch_write_new(DrovObjBatch *batch, const char *obj_id,
                             const void *data, int len);
void drov_obj_batch_close(DrovObjBatch *batch);
