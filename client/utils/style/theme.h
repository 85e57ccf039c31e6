#pragma once
// The colour manager that the common widgets and the theme helpers paint
// with. Its owner (the applet) hands it over here when it creates it, so the
// toolbox never reaches into the application for it.

#include <QColor>
#include <functional>

#include "client/utils/style/color-manager.h"

// Null until a manager is set, and again once the set manager is destroyed.
// Painting code tests it for null and then paints without theme colours.
ColorManager *themeColorManager();
void setThemeColorManager(ColorManager *colors);

// The set manager's colour of a role. While none is set: the fallback, by
// default black for the text roles and white for the rest.
QColor themeColor(ColorRole role);
QColor themeColor(ColorRole role, const QColor &fallback);
// Whether the dark theme is on; false while no manager is set.
bool themeIsDark();
// What the theme's images add to their base names ("-darktheme" for the
// dark one).
QString themeImageSuffix();
// Runs apply now and again after every theme change, for as long as context
// lives: for what takes theme colours or images once (an icon, a sheet of its
// own) instead of at each paint. Connected after the applet's own palette and
// sheets, so apply sees the new theme's.
void followTheme(QObject *context, const std::function<void()> &apply);
// Whether the desktop asks for dark windows. Where Qt cannot tell the
// desktop's colour scheme, the palette that the desktop gives is all there is
// to go by; it is read from under the applet's own palette.
bool desktopPrefersDark();
// A style sheet with its "<Role>" placeholders filled in for the theme in
// use (the light one while no manager is set).
QString themedStyleSheet(const QString &sheet);
