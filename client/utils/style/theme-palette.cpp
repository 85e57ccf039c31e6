#include "client/utils/style/theme-palette.h"

namespace {

// One colour group. The inactive group is the active one, so that a window
// keeps its colours when it loses the focus.
void setGroup(QPalette &palette, QPalette::ColorGroup group, const ColorManager &colors, bool disabled)
{
    const auto color = [&colors](ColorRole role) { return QColor(colors.getColor(role)); };
    const QColor text = color(disabled ? SecondaryForegroundColor : PrimaryForegroundColor);
    const QColor window = color(PrimaryBackgroundColor);
    const QColor field = color(SecondaryBackgroundColor);
    palette.setColor(group, QPalette::Window, window);
    palette.setColor(group, QPalette::WindowText, text);
    palette.setColor(group, QPalette::Base, field);
    // Rows of a list alternate between the field's colour and the window's.
    palette.setColor(group, QPalette::AlternateBase, window);
    palette.setColor(group, QPalette::Text, text);
    palette.setColor(group, QPalette::Button, field);
    palette.setColor(group, QPalette::ButtonText, text);
    palette.setColor(group, QPalette::BrightText, window);
    palette.setColor(group, QPalette::PlaceholderText, color(SecondaryForegroundColor));
    palette.setColor(group, QPalette::Highlight, color(disabled ? BorderColor : ZelvoColor));
    palette.setColor(group, QPalette::HighlightedText, color(disabled ? PrimaryForegroundColor : ZelvoTextColor));
    palette.setColor(group, QPalette::ToolTipBase, field);
    palette.setColor(group, QPalette::ToolTipText, color(PrimaryForegroundColor));
    palette.setColor(group, QPalette::Link, color(AccentTextColor));
    palette.setColor(group, QPalette::LinkVisited, color(AccentTextColor));
}

} // namespace

QPalette themePalette(const ColorManager &colors)
{
    // A theme without colours (an unknown id) keeps the style's own.
    if (!QColor(colors.getColor(PrimaryBackgroundColor)).isValid())
        return QPalette();
    // Bevels and frames (Light, Midlight, Mid, Dark, Shadow) follow the
    // button's colour.
    QPalette palette(QColor(colors.getColor(SecondaryBackgroundColor)),
                     QColor(colors.getColor(PrimaryBackgroundColor)));
    setGroup(palette, QPalette::Active, colors, false);
    setGroup(palette, QPalette::Inactive, colors, false);
    setGroup(palette, QPalette::Disabled, colors, true);
    return palette;
}
