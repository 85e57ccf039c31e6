#include "client/utils/scrollbar-style.h"

#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"

#include <QScrollBar>

namespace {

QString handleStyle(const char *background)
{
    return QStringLiteral("QScrollBar::handle {background: %1;border: 0px;border-radius: 4px;"
                          "min-width: 8px;min-height: 16px;max-width: 8px;}")
        .arg(QLatin1String(background));
}

} // namespace

void applyScrollBarHandleStyle(QScrollBar *bar)
{
    const ColorManager *colors = themeColorManager();
    const bool dark = colors && colors->getTheme() == 1;
    const bool canScroll = bar->maximum() != bar->minimum();
    if (dark)
        bar->setStyleSheet(handleStyle(canScroll ? "#ADADAD" : "#292929"));
    else
        bar->setStyleSheet(handleStyle(canScroll ? "#DBDBDB" : "#FFFFFF"));
}
