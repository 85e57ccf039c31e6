#pragma once

// The colour manager that the widgets paint with, handed to the theme the way
// the applet does it, one per test program.

#include <QColor>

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

inline QColor themeColor(ColorRole role)
{
    return QColor(themeColorManager()->getColor(role));
}
