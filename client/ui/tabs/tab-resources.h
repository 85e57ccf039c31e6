#pragma once

// Registers the images the list tabs share (a static library needs this
// before its resources are used). Safe to call any number of times.
void ensureTabResources();
