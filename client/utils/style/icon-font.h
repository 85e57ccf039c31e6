#pragma once

#include <QFont>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QVariantMap>

// Icons drawn from single glyphs of the Font Awesome 4.7 font, by code point
// or by name. Options: "color", "color-disabled", "color-active",
// "color-selected" (colour texts or QColor), "scale-factor" (0..1).
class IconFont : public QObject
{
    Q_OBJECT
public:
    explicit IconFont(QObject* parent = nullptr);

    // Loads the font file; false when neither the file nor an installed
    // "FontAwesome" family is there (icons then come out empty).
    bool initFontAwesome(const QString& fontFile = defaultFontFile());

    bool isLoaded() const { return !mFamily.isEmpty(); }
    QFont font(int pixelSize) const;
    QIcon icon(int character, const QVariantMap& options = {}) const;
    QIcon icon(const QString& name, const QVariantMap& options = {}) const;

    // The code point of a glyph name such as "plus" or "times"; 0 when unknown.
    static int codePoint(const QString& name);
    static QString defaultFontFile();

private:
    QString mFamily;
};
