// Version-1 directory objects.
#include "fs-object-fuzz.h"

FUZZ_FS_OBJECT_TARGET(1, fuzz_dir_bytes)
