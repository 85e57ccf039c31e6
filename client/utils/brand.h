#pragma once
// The product's brand word: window titles, message texts, settings and
// preconfiguration names, default folder names.
#include <QString>

QString getBrand();
