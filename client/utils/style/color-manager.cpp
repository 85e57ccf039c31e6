#include "client/utils/style/color-manager.h"

#include "client/utils/style/font-scale.h"

#include <array>

namespace {

struct RoleColors {
    const char* name;
    const char* light;
    const char* dark;
};

// Texts are substituted exactly as written; eight-digit forms are #AARRGGBB.
constexpr std::array<RoleColors, ColorRoleCount> kRoles = {{
    {"PrimaryForegroundColor", "#272727", "#FFFFFF"},
    {"PrimaryDisabledColor", "#E1E3E4", "#E1E3E4"},
    {"PrimaryHoverColor", "#525252", "#F1F3F4"},
    {"PrimaryBackgroundColor", "#FFFFFF", "#292929"},
    // Hints and secondary texts: dark enough to read on both light backgrounds.
    {"SecondaryForegroundColor", "#767676", "#ADADAD"},
    {"SecondaryBackgroundColor", "#F1F3F4", "#363636"},
    {"BorderColor", "#D3D4D5", "#707070"},
    {"WindowBorderColor", "#000000", "#707070"},
    {"ZelvoColor", "#42D75F", "#42D75F"},
    {"ZelvoDarkColor", "#2dd24e", "#2dd24e"},
    {"ZelvoLightColor", "#2042d75f", "#2042d75f"},
    {"DetailDisplayableColor", "#42D75F", "#42D75F"},
    {"DetailNotDisplayableColor", "#E54B68", "#E54B68"},
    {"BackgroundHoverColor", "#EEE", "#111"},
    {"IconThemeName", "", "-darktheme"},
    {"TextColor", "#000000", "#FFFFFF"},
    // The brand green is a light colour: white on it does not read, nor
    // does it read as text on white.
    {"ZelvoTextColor", "#272727", "#272727"},
    {"AccentTextColor", "#1F8A3B", "#42D75F"},
    // Marks and fills, at least 3:1 on the backgrounds and fields of their
    // theme: the bright ones read on dark grey only. The red is also text
    // (a calendar's weekend): 4.5:1 on the fields of both themes.
    {"WarningColor", "#B35C00", "#FF9A2A"},
    {"ErrorColor", "#B42318", "#FF8A8A"},
}};

const QList<QString>& placeholders()
{
    // A function-local static: built once, thread-safe on first use.
    static const QList<QString> table = [] {
        QList<QString> list;
        for (const RoleColors& role : kRoles)
            list.append(QStringLiteral("<%1>").arg(QLatin1String(role.name)));
        return list;
    }();
    return table;
}

} // namespace

ColorManager::ColorManager(ThemeId theme)
{
    setTheme(theme);
}

void ColorManager::setTheme(ThemeId theme)
{
    mTheme = theme;
    if (theme == 0 || theme == 1) {
        for (int role = 0; role < ColorRoleCount; role++) {
            const RoleColors& colors = kRoles[role];
            mColors[ColorRole(role)] = QLatin1String(theme == 0 ? colors.light : colors.dark);
        }
    }
    emit themeChanged();
}

QString ColorManager::getColor(ColorRole role) const
{
    return mColors.value(role);
}

QString ColorManager::placeholder(ColorRole role)
{
    return placeholders().value(role);
}

QString ColorManager::applyColors(const QString& styleSheet) const
{
    QString result = scaleSheetFontSizes(styleSheet);
    for (int role = 0; role < ColorRoleCount; role++)
        result.replace(placeholders()[role], getColor(ColorRole(role)), Qt::CaseSensitive);
    return result;
}
