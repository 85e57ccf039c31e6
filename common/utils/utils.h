#pragma once
// The daemon's utility library.
#include "common/utils/paths.h"
#include "common/utils/text.h"
#include "common/utils/file-access.h"
#include "common/utils/dir-walk.h"
#include "common/utils/ids.h"
#include "common/utils/compress.h"
#include "common/utils/pipe.h"
#include "common/utils/json-members.h"
#include "common/utils/string-list.h"
#include "common/utils/clock.h"
#include "platform/file-stream.h"
#include "platform/process.h"
