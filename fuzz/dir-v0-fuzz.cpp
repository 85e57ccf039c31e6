// Version-0 directory objects.
#include "fs-object-fuzz.h"

FUZZ_FS_OBJECT_TARGET(0, fuzz_dir_bytes)
