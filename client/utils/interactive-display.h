#pragma once
// Whether a window or a modal box can reach a user: a widget application
// on a real platform, not the offscreen or minimal one of tests and
// scripts, where a box would wait for ever with no one to close it.
bool haveInteractiveDisplay();
// Whether the environment gives a widget application a display to open:
// DISPLAY or WAYLAND_DISPLAY for the platform Qt picks, or a platform of
// QT_QPA_PLATFORM that needs none (offscreen). Asked before the application
// object exists, since that ends the process when it finds no display.
bool displayConfigured();
