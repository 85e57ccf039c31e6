#pragma once

#include <QMap>
#include <QObject>
#include <QString>

// 0 is the default (light) theme, 1 the dark one.
using ThemeId = int;

enum ColorRole {
    PrimaryForegroundColor = 0,
    PrimaryDisabledColor,
    PrimaryHoverColor,
    PrimaryBackgroundColor,
    SecondaryForegroundColor,
    SecondaryBackgroundColor,
    BorderColor,
    WindowBorderColor,
    ZelvoColor,
    ZelvoDarkColor,
    ZelvoLightColor,
    DetailDisplayableColor,
    DetailNotDisplayableColor,
    BackgroundHoverColor,
    IconThemeName,  // not a colour: the file-name suffix of theme-dependent images
    TextColor,
    ZelvoTextColor,  // text on a ZelvoColor fill
    AccentTextColor, // green text (links, titles) on the theme's backgrounds
    WarningColor,    // orange that stands out on the theme's backgrounds (a filling quota)
    ErrorColor,      // red that stands out on the theme's backgrounds (a full quota)
    ColorRoleCount
};

// The one holder of the theme colours: fills the "<Role>" placeholders of
// style sheets (and sizes their fonts from the desktop's, font-scale.h) and
// tells painting widgets when the theme changes.
class ColorManager : public QObject
{
    Q_OBJECT
public:
    explicit ColorManager(ThemeId theme);

    void setTheme(ThemeId theme);
    ThemeId getTheme() const { return mTheme; }
    QString getColor(ColorRole role) const;
    QString applyColors(const QString& styleSheet) const;

    static QString placeholder(ColorRole role);

signals:
    void themeChanged();

private:
    QMap<ColorRole, QString> mColors;
    ThemeId mTheme = 0;
};
