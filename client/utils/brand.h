#pragma once
// The product's brand word.
#include <QString>

// As names use it: settings and preconfiguration keys, default folder
// names, lock and auto-start entries ("zelvora").
QString getBrand();
// As users read it: window titles, message texts ("Zelvora").
QString brandName();
