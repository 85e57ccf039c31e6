#pragma once
// Measuring and fitting texts in pixels for the views.
#include <QFont>
#include <QString>

// The text, or its longest prefix that fits in maxWidth with "..." appended
// ("..." alone when nothing fits).
QString elideText(const QString &text, const QFont &font, int maxWidth);
// The text's width, or maxWidth when it is wider.
int boundedTextWidth(const QString &text, const QFont &font, int maxWidth);
int textWidthInFont(const QString &text, const QFont &font);
// Height of the text laid out as one line.
int textHeightInFont(const QString &text, const QFont &font);

QFont changeFontPixelSize(const QFont &font, int pixelSize);
// Scales the point size (or, for pixel-sized fonts, the pixel size),
// truncated to a whole number.
QFont scaledFont(const QFont &font, double factor);

double globalDevicePixelRatio();
