/*
 * Measures texts with a QFontMetrics built from the given font, and derives fonts of another size
 * as copies, leaving the one passed in as it was. Widths are taken with flags 0, which honours
 * line breaks, so a text of several lines counts with its widest one.
 */
#include "client/utils/text-metrics.h"

#include <QFontMetrics>
#include <QGuiApplication>

QString elideText(const QString &text, const QFont &font, int maxWidth)
{
    const QFontMetrics metrics(font);
    if (metrics.size(0, text).width() <= maxWidth)
        return text;
    const QString ellipsis = QStringLiteral("...");
    // The dots' width is set aside first: with maxWidth 100 and dots of 12, the prefix may take
    // 88.
    const int room = maxWidth - metrics.size(0, ellipsis).width();
    QString prefix = text;
    while (!prefix.isEmpty()) {
        prefix.chop(1);
        if (metrics.size(0, prefix).width() <= room)
            break;
    }
    return prefix + ellipsis;
}

int textWidthInFont(const QString &text, const QFont &font)
{
    return QFontMetrics(font).size(0, text).width();
}

int boundedTextWidth(const QString &text, const QFont &font, int maxWidth)
{
    return qMin(textWidthInFont(text, font), maxWidth);
}

int textHeightInFont(const QString &text, const QFont &font)
{
    return QFontMetrics(font).size(Qt::TextSingleLine, text).height();
}

QFont changeFontPixelSize(const QFont &font, int pixelSize)
{
    QFont changed(font);
    changed.setPixelSize(pixelSize);
    return changed;
}

QFont scaledFont(const QFont &font, double factor)
{
    QFont scaled(font);
    // pointSize() is -1 for a font sized in pixels, so the pixel size is scaled then: 13 by 1.5
    // gives 19.
    if (font.pointSize() > 0)
        scaled.setPointSize(static_cast<int>(font.pointSize() * factor));
    else
        scaled.setPixelSize(static_cast<int>(font.pixelSize() * factor));
    return scaled;
}

double globalDevicePixelRatio()
{
    return qApp ? static_cast<QGuiApplication *>(qApp)->devicePixelRatio() : 1.0;
}
