#pragma once
// What the panel's footer shows: transfer rates and the storage bar.
#include <QString>
#include <QtGlobal>

#include "client/utils/style/color-manager.h"

// "0 kB/s", "3.5 MB/s", "12 MB/s" for a rate in bytes per second.
QString formatTransferRate(int bytesPerSecond);

struct StorageBarState {
    bool visible = false;
    qint64 maximum = 0;
    qint64 value = 0;
    QString text;     // "used/total", also the tool tip
    ColorRole colour = AccentTextColor;  // the chunk's colour in the theme
};

// The bar for a quota: hidden without a total; at least 3 % filled; green
// below 60 % used, orange below 80 %, red from there (each in the shade
// that stands out on its theme's groove).
StorageBarState storageBarState(qint64 total, qint64 used);
