/*
 * Gives widgets and painting code access to one shared colour manager, with fallbacks for when
 * none is set. setThemeColorManager stores it without taking ownership, and the readers look it up
 * anew on each call. followTheme keeps a widget in step with theme changes, and desktopPrefersDark
 * works out what the desktop itself asks for.
 */
#include "client/utils/style/theme.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QStyleHints>

namespace {
// GUI thread only, like the widgets that read it. QPointer forgets a
// manager that its owner deleted.
QPointer<ColorManager> &current()
{
    static QPointer<ColorManager> colors;
    return colors;
}

bool paletteIsDark(const QPalette &palette)
{
    // Dark means the window is darker than its text: lightness 41 under 255 is dark, 255 under 0
    // is not.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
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

QColor themeColor(ColorRole role)
{
    // With no manager set, the two main text roles come out black and other roles white, so plain
    // text stays readable.
    const bool text = role == PrimaryForegroundColor || role == TextColor;
    return themeColor(role, text ? QColor(Qt::black) : QColor(Qt::white));
}

QColor themeColor(ColorRole role, const QColor &fallback)
{
    ColorManager *colors = themeColorManager();
    return colors ? QColor(colors->getColor(role)) : fallback;
}

bool themeIsDark()
{
    ColorManager *colors = themeColorManager();
    return colors && colors->getTheme() != 0;
}

QString themeImageSuffix()
{
    ColorManager *colors = themeColorManager();
    return colors ? colors->getColor(IconThemeName) : QString();
}

void followTheme(QObject *context, const std::function<void()> &apply)
{
    apply();
    // Connects only to the manager that is set at this moment, so it must be set first. With
    // context as receiver, the connection ends when context is destroyed.
    if (ColorManager *colors = themeColorManager())
        QObject::connect(colors, &ColorManager::themeChanged, context, apply);
}

bool desktopPrefersDark()
{
    // Palette and style hints need a GUI application.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    const Qt::ColorScheme scheme = QGuiApplication::styleHints()->colorScheme();
    if (scheme != Qt::ColorScheme::Unknown)
        return scheme == Qt::ColorScheme::Dark;
#endif
    // The attribute is unset while the program has set no palette of its own, so the current one
    // is the desktop's.
    if (!QCoreApplication::testAttribute(Qt::AA_SetPalette))
        return paletteIsDark(QGuiApplication::palette());
    // Under the applet's palette: a palette with no role set gives the
    // desktop's back, and ours goes on again before anything paints.
    const QPalette own = QGuiApplication::palette();
    QGuiApplication::setPalette(QPalette());
    const bool dark = paletteIsDark(QGuiApplication::palette());
    QGuiApplication::setPalette(own);
    return dark;
}

QString themedStyleSheet(const QString &sheet)
{
    if (const ColorManager *colors = themeColorManager())
        return colors->applyColors(sheet);
    // A temporary light-theme manager fills the placeholders, so no raw "<Role>" text is left in
    // the sheet.
    return ColorManager(0).applyColors(sheet);
}
