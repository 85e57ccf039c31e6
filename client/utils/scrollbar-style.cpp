/*
 * Colours a scroll bar's handle through a style sheet chosen from the theme and from whether there
 * is anything to scroll. The first call for a bar hooks it up to later changes; further calls only
 * restyle it.
 */
#include "client/utils/scrollbar-style.h"

#include "client/utils/style/theme.h"

#include <QScrollBar>

namespace {

const char kFollowing[] = "zelvoraHandleFollowsTheme";

QString handleStyle(const char *background)
{
    return QStringLiteral("QScrollBar::handle {background: %1;border: 0px;border-radius: 4px;"
                          "min-width: 8px;min-height: 16px;max-width: 8px;}")
        .arg(QLatin1String(background));
}

void styleHandle(QScrollBar *bar)
{
    // Equal ends of the range mean that the content fits.
    const bool canScroll = bar->maximum() != bar->minimum();
    const QString sheet = themeIsDark() ? handleStyle(canScroll ? "#ADADAD" : "#292929")
                                        : handleStyle(canScroll ? "#DBDBDB" : "#FFFFFF");
    // A sheet set anew re-polishes the bar even when it is the same.
    if (bar->styleSheet() != sheet)
        bar->setStyleSheet(sheet);
}

} // namespace

void applyScrollBarHandleStyle(QScrollBar *bar)
{
    if (bar->property(kFollowing).toBool()) {
        styleHandle(bar);
        return;
    }
    // The mark sits on the bar itself, so repeated calls do not stack up further connections.
    bar->setProperty(kFollowing, true);
    followTheme(bar, [bar] { styleHandle(bar); });
    // With the bar as context, the connection ends with it and the captured pointer cannot dangle.
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar] { styleHandle(bar); });
}
