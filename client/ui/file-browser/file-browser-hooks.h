#pragma once
// Puts the cloud file browser behind the hooks through which the
// background services and the local command channels open it. The applet
// calls this once, after it has set its own hooks.
void installFileBrowserHooks();
