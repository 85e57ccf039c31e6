#pragma once

// Registers the images of the common widgets (a static library needs this
// before its resources are used). Safe to call any number of times.
void ensureWidgetResources();
