#pragma once

#include <QColor>
#include <QIconEngine>

// Paints one glyph of the icon font, coloured by the icon's mode.
class IconFontEngine : public QIconEngine
{
public:
    struct Colors {
        QColor normal, disabled, active, selected;
    };

    IconFontEngine(const QString& family, int character, const Colors& colors, qreal scale);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;

private:
    QString mFamily;
    int mCharacter;
    Colors mColors;
    qreal mScale;
};
