#pragma once
// Version 1+ directory and file objects from their parsed JSON: what the
// loaders build after inflating and parsing the stored bytes, for callers
// that parsed them already (the check of received objects does it once).
#include <jansson.h>

#include "common/store/fs-dir.h"
#include "common/store/fs-file.h"

// NULL when o is not a valid object of that type (logged), as the loaders.
DrovFsFile *drov_fs_file_from_json(const char *file_id, json_t *o);
DrovFsDir *drov_fs_dir_from_json(const char *dir_id, json_t *o);
