#pragma once
// The application palette of a theme. Qt's own windows (file dialogs,
// message boxes, the tray's balloons) and every widget that no style sheet
// colours read it, so it sets every role, each text with the background it
// is drawn on, in all three colour groups.
#include <QPalette>

#include "client/utils/style/color-manager.h"

QPalette themePalette(const ColorManager &colors);
