/*
 * Draws a filled circle on a transparent square with one white letter in the middle, both chosen
 * from the name alone.
 */
#include "client/ui/accounts/default-avatar.h"

#include <QColor>
#include <QFont>
#include <QPainter>

QImage defaultAvatar(const QString &name, int size)
{
    static const QColor kColours[] = {QColor(0x42, 0xd7, 0x5f), QColor(0x3b, 0x82, 0xf6), QColor(0xf5, 0x9e, 0x0b),
                                      QColor(0x8b, 0x5c, 0xf6), QColor(0xec, 0x48, 0x99), QColor(0x14, 0xb8, 0xa6)};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The remainder keeps the index within the table, and equal names get the same colour.
    painter.setBrush(kColours[qHash(name) % (sizeof(kColours) / sizeof(kColours[0]))]);
    painter.drawEllipse(QRect(0, 0, size, size));
    QFont font;
    font.setPixelSize(size / 2);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // Spaces around the name are ignored, so "  bob" gives "B"; a blank name gives "?".
    const QString letter = name.trimmed().isEmpty() ? QStringLiteral("?") : name.trimmed().left(1).toUpper();
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, letter);
    return image;
}
