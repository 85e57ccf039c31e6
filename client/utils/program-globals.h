#pragma once
// Program-wide constants.

// The maker's default storage server, then its default sync server.
extern const char *const kDefaultServerUrls[2];
extern const char kShellExtFixExecutable[];
extern const char kShellExtFixLog[];
extern const char kOrganizationDomain[];
extern const char kUpdateScheduleUrl[];
