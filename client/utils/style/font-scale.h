#pragma once
// Text sizes that follow the desktop's font. The windows were drawn for a
// 12 px body text; a size given in those design pixels becomes the matching
// share of the desktop's body font, so a user who chose a larger font gets
// larger texts everywhere, style sheets and painted texts alike.
#include <QFont>
#include <QString>

constexpr int kDesignBodyPixels = 12;

// The application's font (the desktop's); a plain default outside a GUI
// application.
QFont desktopBodyFont();
// The point size that a design size in pixels has on the body font.
qreal designPointSize(int designPixels, const QFont &body = desktopBodyFont());
// The font with the point size of a design size.
QFont designSizedFont(const QFont &font, int designPixels, const QFont &body = desktopBodyFont());
// The sheet with every "font-size: Npx" turned into the points of that
// design size on the body font. Sizes in points stay, so a second pass
// changes nothing.
QString scaleSheetFontSizes(const QString &sheet, const QFont &body = desktopBodyFont());
