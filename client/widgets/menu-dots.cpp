#include "client/widgets/menu-dots.h"

#include <QPainter>

#include "client/utils/style/theme.h"

void paintMenuDots(QPainter *painter, const QRectF &box)
{
    const qreal x = box.width() / 36, y = box.height() / 18;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The outline is a frame, the dots are what the eye looks for: the
    // secondary text colour reads on the cards of both themes.
    painter->setPen(QPen(themeColor(BorderColor), qMin(x, y)));
    painter->setBrush(Qt::NoBrush);
    const QRectF pill = box.adjusted(x, y, -x, -y);
    painter->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter->setPen(Qt::NoPen);
    painter->setBrush(themeColor(SecondaryForegroundColor));
    for (const qreal dot : {11.0, 18.0, 25.0})
        painter->drawEllipse(QPointF(box.left() + dot * x, box.top() + 9 * y), 2 * x, 2 * y);
    painter->restore();
}
