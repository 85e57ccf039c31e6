#pragma once

// Registers the settings windows' images (a static library needs this
// before its resources are used). Safe to call any number of times.
void ensureSettingsResources();
