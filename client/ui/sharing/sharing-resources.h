#pragma once

// Registers the sharing windows' images and style sheet (a static library
// needs this before its resources are used). Safe to call any number of times.
void ensureSharingResources();
