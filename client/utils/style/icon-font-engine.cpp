/*
 * Draws one character of a font family as an icon, in a colour picked by the icon's mode. Pixmaps
 * are made by running paint on a transparent image, so both routes give the same glyph.
 */
#include "client/utils/style/icon-font-engine.h"

#include <QFont>
#include <QPainter>

IconFontEngine::IconFontEngine(const QString& family, int character, const Colors& colors, qreal scale)
    : mFamily(family), mCharacter(character), mColors(colors), mScale(scale)
{
}

void IconFontEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
{
    const QColor color = mode == QIcon::Disabled ? mColors.disabled
                         : mode == QIcon::Active ? mColors.active
                         : mode == QIcon::Selected ? mColors.selected
                                                   : mColors.normal;
    QFont font(mFamily);
    // Qt wants a pixel size above 0, hence the floor of 1. A height of 20 at scale 0.9 gives 18.
    font.setPixelSize(qMax(1, qRound(rect.height() * mScale)));
    painter->save();
    painter->setRenderHint(QPainter::TextAntialiasing);
    painter->setPen(color);
    painter->setFont(font);
    painter->drawText(rect, Qt::AlignCenter, QString(QChar(char16_t(mCharacter))));
    painter->restore();
}

QPixmap IconFontEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap pixmap(size);
    // A new pixmap has undefined contents until it is filled.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QIconEngine* IconFontEngine::clone() const
{
    // The caller owns the copy, as QIconEngine expects.
    return new IconFontEngine(*this);
}
