#pragma once
// Registers the browser window's images (a static library needs this before
// its resources are used). Safe to call any number of times.
void ensureFileBrowserResources();
