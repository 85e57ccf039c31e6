#pragma once

// The colour manager that the widgets paint with, handed to the theme the way
// the applet does it, one per test program.

#include <QColor>
#include <QImage>

#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"

struct ThemeScope {
    ThemeScope() : previous(themeColorManager()), manager(new ColorManager(0)) { setThemeColorManager(manager); }
    ~ThemeScope()
    {
        delete manager;
        setThemeColorManager(previous);
    }
    ThemeScope(const ThemeScope&) = delete;
    ThemeScope& operator=(const ThemeScope&) = delete;

    ColorManager* colors() const { return manager; }

    ColorManager* previous;
    ColorManager* manager;
};

// A black and white checkerboard that stands in for a QR code.
inline QImage checkerImage(int side, int square)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++)
            image.setPixel(x, y, ((x / square + y / square) % 2) ? 0xff000000 : 0xffffffff);
    return image;
}
