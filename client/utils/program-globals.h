#pragma once
// Program-wide constants and the icon font, set up before the applet starts.
class IconFont;

// The maker's default storage server, then its default sync server.
extern const char *const kDefaultServerUrls[2];
extern const char kShellExtFixExecutable[];
extern const char kShellExtFixLog[];
extern const char kOrganizationDomain[];
extern const char kUpdateScheduleUrl[];

// The icon font; created by main() with the application as parent.
extern IconFont *gAwesome;
