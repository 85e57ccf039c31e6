#pragma once

// Registers the file-type and folder icons of the client utilities (a static library
// needs this before its resources are used). Safe to call any number of times.
void ensureUtilsResources();
