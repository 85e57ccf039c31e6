#pragma once
// Transitional: code includes the utility headers it uses. This umbrella
// stays only until the branches begun before that change have moved over;
// nothing on the main line includes it.
#include "common/utils/clock.h"
#include "common/utils/compress.h"
#include "common/utils/dir-walk.h"
#include "common/utils/file-access.h"
#include "common/utils/ids.h"
#include "common/utils/json-members.h"
#include "common/utils/paths.h"
#include "common/utils/pipe.h"
#include "common/utils/string-list.h"
#include "common/utils/text.h"
#include "platform/file-stream.h"
#include "platform/process.h"
