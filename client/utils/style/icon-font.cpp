/*
 * Finds a usable icon font and builds icons from its glyphs. initFontAwesome has to succeed first,
 * since it sets the family that every icon is drawn with; until then icon returns null icons.
 * Names are looked up as code points, options are resolved to colours and a scale, and an
 * IconFontEngine does the drawing whenever the icon is painted.
 */
#include "client/utils/style/icon-font.h"

#include <QFile>
#include <QFontDatabase>
#include <QHash>

#include "client/utils/style/icon-font-engine.h"

namespace {

const QString kFamily = QStringLiteral("FontAwesome");

// The glyph names the client uses, with their Font Awesome 4.7 code points.
const QHash<QString, int>& glyphNames()
{
    // Several names may share a glyph, as "times" and "close" do with 0xf00d.
    static const QHash<QString, int> names = {
        {"search", 0xf002},       {"user", 0xf007},          {"check", 0xf00c},
        {"times", 0xf00d},        {"close", 0xf00d},         {"cog", 0xf013},
        {"home", 0xf015},         {"download", 0xf019},      {"refresh", 0xf021},
        {"lock", 0xf023},         {"pencil", 0xf040},        {"info-circle", 0xf05a},
        {"arrow-right", 0xf061},  {"plus", 0xf067},          {"minus", 0xf068},
        {"eye", 0xf06e},          {"eye-slash", 0xf070},     {"exclamation-triangle", 0xf071},
        {"folder", 0xf07b},       {"folder-open", 0xf07c},   {"external-link", 0xf08e},
        {"upload", 0xf093},       {"unlock", 0xf09c},        {"link", 0xf0c1},
        {"cloud", 0xf0c2},        {"copy", 0xf0c5},          {"spinner", 0xf110},
        {"ellipsis-h", 0xf141},   {"history", 0xf1da},       {"share-alt", 0xf1e0},
        {"trash", 0xf1f8},        {"star", 0xf005},          {"star-o", 0xf006},
        {"window-maximize", 0xf2d0}, {"window-minimize", 0xf2d1},
    };
    return names;
}

// Falls back both when the key is absent and when its value is no valid colour, so a misspelt
// colour name doesn't lead to an invalid pen.
QColor optionColor(const QVariantMap& options, const char* key, const QColor& fallback)
{
    const QVariant value = options.value(QLatin1String(key));
    if (!value.isValid())
        return fallback;
    const QColor color = value.canConvert<QColor>() ? value.value<QColor>() : QColor(value.toString());
    return color.isValid() ? color : fallback;
}

} // namespace

IconFont::IconFont(QObject* parent) : QObject(parent) {}

QString IconFont::defaultFontFile()
{
    return QStringLiteral("/usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf");
}

bool IconFont::initFontAwesome(const QString& fontFile)
{
    if (QFile::exists(fontFile)) {
        // A file that can't be loaded gives the id -1, which has no families, so control falls
        // through to the installed fonts.
        const int id = QFontDatabase::addApplicationFont(fontFile);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            mFamily = families.first();
            return true;
        }
    }
    // The font may still be installed for the whole desktop.
    if (QFontDatabase::families().contains(kFamily))
        mFamily = kFamily;
    // Also true if an earlier call already found a family, because a failed attempt leaves mFamily
    // alone.
    return isLoaded();
}

QFont IconFont::font(int pixelSize) const
{
    QFont font(mFamily);
    font.setPixelSize(pixelSize);
    return font;
}

QIcon IconFont::icon(int character, const QVariantMap& options) const
{
    // Catches the 0 that codePoint returns for an unknown name, so such a name gives a null icon.
    if (!isLoaded() || character <= 0)
        return QIcon();
    IconFontEngine::Colors colors;
    colors.normal = optionColor(options, "color", QColor(50, 50, 50));
    colors.disabled = optionColor(options, "color-disabled", QColor(70, 70, 70, 60));
    // Active and selected default to the resolved normal colour, which must therefore be read
    // before them: setting just "color" to red makes all three red, while disabled keeps its own
    // grey.
    colors.active = optionColor(options, "color-active", colors.normal);
    colors.selected = optionColor(options, "color-selected", colors.normal);
    const qreal scale = options.value(QStringLiteral("scale-factor"), 0.9).toReal();
    // QIcon takes ownership of the engine.
    return QIcon(new IconFontEngine(mFamily, character, colors, scale));
}

QIcon IconFont::icon(const QString& name, const QVariantMap& options) const
{
    return icon(codePoint(name), options);
}

int IconFont::codePoint(const QString& name)
{
    return glyphNames().value(name, 0);
}
