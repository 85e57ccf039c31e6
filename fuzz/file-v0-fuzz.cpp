// Version-0 file objects.
#include "fs-object-fuzz.h"

FUZZ_FS_OBJECT_TARGET(0, fuzz_file_bytes)
