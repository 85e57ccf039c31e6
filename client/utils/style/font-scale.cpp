/*
 * Converts sizes given in design pixels to points in proportion to the body font, for single fonts
 * and for whole style sheets. Both ways go through designPointSize, so painted and styled texts
 * keep the same ratio.
 */
#include "client/utils/style/font-scale.h"

#include <QGuiApplication>
#include <QRegularExpression>

namespace {

// A body font given in pixels is converted at the usual 96 dots per inch.
qreal bodyPointSize(const QFont &body)
{
    if (body.pointSizeF() > 0)
        return body.pointSizeF();
    // Qt reports a point size of -1 for a font set in pixels; 16 px then gives 12 pt.
    if (body.pixelSize() > 0)
        return body.pixelSize() * 0.75;
    return kDesignBodyPixels * 0.75;
}

} // namespace

QFont desktopBodyFont()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::font();
    return QFont();
}

qreal designPointSize(int designPixels, const QFont &body)
{
    // With a 10 pt body, 18 design pixels become 10 * 18 / 12 = 15 pt.
    return bodyPointSize(body) * designPixels / kDesignBodyPixels;
}

QFont designSizedFont(const QFont &font, int designPixels, const QFont &body)
{
    QFont sized(font);
    sized.setPointSizeF(designPointSize(designPixels, body));
    return sized;
}

QString scaleSheetFontSizes(const QString &sheet, const QFont &body)
{
    // Matches whole numbers directly followed by px, so "12.5px" stays as it is.
    static const QRegularExpression size(QStringLiteral("(font-size\\s*:\\s*)(\\d+)px"));
    QString result;
    qsizetype from = 0;
    for (QRegularExpressionMatchIterator it = size.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const qreal points = designPointSize(match.captured(2).toInt(), body);
        result += QStringView(sheet).mid(from, match.capturedStart() - from);
        result += match.captured(1) + QString::number(points, 'f', 1) + QStringLiteral("pt");
        from = match.capturedEnd();
    }
    // A match is never empty, so 0 here means nothing was replaced.
    if (from == 0)
        return sheet;
    return result + sheet.mid(from);
}
