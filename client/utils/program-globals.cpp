/*
 * Holds strings shared across the program; the included extern declarations give these const
 * arrays the external linkage they would otherwise lack.
 */
#include "client/utils/program-globals.h"

const char *const kDefaultServerUrls[2] = {"https://storage.zelvora.com/", "https://sync.zelvora.com/"};
const char kShellExtFixExecutable[] = "shellext-fix.exe";
const char kShellExtFixLog[] = "shellext-fix.log";
const char kOrganizationDomain[] = "zelvora.com";
const char kUpdateScheduleUrl[] = "https://updates.zelvora.com/sync-client/linux/update_schedule.json";
