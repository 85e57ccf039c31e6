// Version-1 file objects.
#include "fs-object-fuzz.h"

FUZZ_FS_OBJECT_TARGET(1, fuzz_file_bytes)
