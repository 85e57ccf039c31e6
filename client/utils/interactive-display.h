#pragma once
// Whether a window or a modal box can reach a user: a widget application
// on a real platform, not the offscreen or minimal one of tests and
// scripts, where a box would wait for ever with no one to close it.
bool haveInteractiveDisplay();
