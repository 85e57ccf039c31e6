#include "client/utils/style/theme.h"

#include <QPointer>

#include "client/utils/style/color-manager.h"

namespace {
// GUI thread only, like the widgets that read it. QPointer forgets a
// manager that its owner deleted.
QPointer<ColorManager> &current()
{
    static QPointer<ColorManager> colors;
    return colors;
}
} // namespace

ColorManager *themeColorManager()
{
    return current().data();
}

void setThemeColorManager(ColorManager *colors)
{
    current() = colors;
}
