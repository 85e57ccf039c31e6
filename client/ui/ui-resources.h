#pragma once

// Registers the style sheets and the images of the windows (a static library
// needs this before its resources are used). Safe to call any number of times.
void ensureUiResources();
