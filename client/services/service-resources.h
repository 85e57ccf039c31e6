#pragma once

// Registers the background services' images (the default avatar). Safe to
// call any number of times.
void ensureServiceResources();
