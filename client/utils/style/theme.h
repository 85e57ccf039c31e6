#pragma once
// The colour manager that the common widgets and the theme helpers paint
// with. Its owner (the applet) hands it over here when it creates it, so the
// toolbox never reaches into the application for it.

class ColorManager;

// Null until a manager is set, and again once the set manager is destroyed.
// Painting code tests it for null and then paints without theme colours.
ColorManager *themeColorManager();
void setThemeColorManager(ColorManager *colors);
