#include "client/ui/accounts/accounts-view-delegate.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTableView>

#include "client/ui/accounts/accounts-tab.h"
#include "client/ui/accounts/accounts-table-model.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"

namespace {

constexpr int kCardGap = 15;
constexpr int kRadius = 14;

QColor role(ColorRole r)
{
    ColorManager *colors = themeColorManager();
    return colors ? QColor(colors->getColor(r)) : QColor(Qt::white);
}

QString toolIcon(int button, bool loggedIn)
{
    const QString suffix = themeIsDark() ? QStringLiteral("-darktheme") : QString();
    switch (button) {
    case 0: return QStringLiteral(":/images/filebrowser/context-menu/rename-icon%1.png").arg(suffix);
    case 1: return QStringLiteral(":/images/filebrowser/context-menu/delete-icon%1.svg").arg(suffix);
    default: return loggedIn ? QStringLiteral(":/images/log-out.svg") : QStringLiteral(":/images/log-in.svg");
    }
}

} // namespace

AccountsViewDelegate::AccountsViewDelegate(AccountsTab *tab) : QStyledItemDelegate(tab), mTab(tab) {}

QRect AccountsViewDelegate::toolButtonRect(const QRect &cell, int button)
{
    const int q = cell.width() / 5;
    const QPoint corner = cell.topRight() + QPoint(-(3 - button) * q - 40, 90);
    return QRect(corner, QSize(28, 24));
}

QString AccountsViewDelegate::badgeText(const QString &customBrand)
{
    static const QRegularExpression brand(QStringLiteral("\\bzelvora\\s*\\(([^)]+)\\)"));
    const QRegularExpressionMatch match = brand.match(customBrand);
    return match.hasMatch() ? match.captured(1) : customBrand;
}

void AccountsViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    if (!mTab || !mTab->model())
        return;
    if (index.column() == 3) {
        painter->fillRect(option.rect, role(SecondaryBackgroundColor));
        return;
    }
    paintCard(painter, option, index);
    QRect card = option.rect;
    card.setHeight(card.height() - kCardGap);
    painter->setFont(QFont());
    if (index.column() == 0)
        paintAvatar(painter, card, index);
    else if (index.column() == 1)
        paintDetails(painter, card, index);
}

void AccountsViewDelegate::paintCard(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    painter->save();
    painter->fillRect(option.rect, role(SecondaryBackgroundColor));
    QRect r = option.rect;
    r.setHeight(r.height() - kCardGap);
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.setFillRule(Qt::WindingFill);
    if (index.column() == 0) {
        shape.addRoundedRect(QRect(r.x(), r.y(), 36, r.height()), kRadius, kRadius);
        shape.addRect(QRect(r.x() + 22, r.y(), r.width() - 22, r.height()));
    } else if (index.column() == 2) {
        shape.addRoundedRect(QRect(r.x() + r.width() - 36, r.y(), 36, r.height()), kRadius, kRadius);
        shape.addRect(QRect(r.x(), r.y(), r.width() - 22, r.height()));
    } else {
        shape.addRect(r);
    }
    painter->fillPath(shape, role(PrimaryBackgroundColor));
    const bool selected = option.state & QStyle::State_Selected;
    QTableView *view = mTab->tableView();
    if ((selected || index.row() == 0) && view) {
        if (selected)
            painter->fillPath(shape, role(ZelvoLightColor));
        QRect outline;
        for (int column = 0; column < 3; column++)
            outline = outline.united(view->visualRect(index.sibling(index.row(), column)));
        outline.adjust(1, 1, -1, -16);
        painter->setPen(QPen(role(ZelvoColor), 1));
        painter->setBrush(Qt::NoBrush);
        painter->setClipRect(option.rect);
        painter->drawRoundedRect(outline, kRadius, kRadius);
    }
    painter->restore();
}

void AccountsViewDelegate::paintAvatar(QPainter *painter, const QRect &card, const QModelIndex &index) const
{
    const QPixmap avatar = index.data(AccountsTableModel::AccountAvatarRole).value<QPixmap>();
    const QPoint p = card.topLeft() + QPoint(20, (card.height() - 50) / 2);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(p, QSizeF(50, 50)));
    painter->setClipPath(circle);
    painter->drawPixmap(p, avatar.scaled(50, 50, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    painter->setClipping(false);
    painter->setPen(QPen(QColor(QStringLiteral("#a0a0a4")), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(QPointF(p) + QPointF(25, 25), 25, 25);
    painter->restore();
}

void AccountsViewDelegate::paintDetails(QPainter *painter, const QRect &card, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QSize hint = index.data(Qt::SizeHintRole).toSize();
    QRect text(card.topLeft() + QPoint(8, 20), hint - QSize(24, 0));
    QFont font = painter->font();
    font.setPixelSize(20);
    painter->setFont(font);
    painter->setPen(role(PrimaryForegroundColor));
    painter->drawText(text, Qt::AlignLeft | Qt::TextSingleLine,
                      painter->fontMetrics().elidedText(index.data(AccountsTableModel::AccountNameRole).toString(),
                                                        Qt::ElideRight, text.width()));
    font.setPixelSize(15);
    painter->setFont(font);
    text.setTop(text.top() + 40);
    const QString badge = badgeText(index.data(AccountsTableModel::AccountBrandRole).toString());
    if (!badge.isEmpty()) {
        const QRect box = QRect(text.left(), text.top(), text.width(), 15).adjusted(0, -5, 5, 5);
        QPainterPath path;
        path.addRoundedRect(box, 5, 5);
        painter->fillPath(path, Qt::gray);
        painter->setPen(Qt::white);
        painter->drawText(box, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                          painter->fontMetrics().elidedText(badge, Qt::ElideRight, box.width() - 8));
    }
    const bool loggedIn = index.data(AccountsTableModel::AccountLoggedInRole).toBool();
    for (int button = 0; button < 3; button++) {
        const QRect r = toolButtonRect(card, button);
        painter->drawPixmap(r.topLeft(), QIcon(toolIcon(button, loggedIn)).pixmap(r.size()));
    }
    painter->restore();
}

bool AccountsViewDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                       const QModelIndex &index)
{
    if (event->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        mMousePos = mouse->position().toPoint();
        mGlobalMousePos = mouse->globalPosition().toPoint();
        if (mTab)
            mTab->update();
    }
    if (event->type() == QEvent::MouseButtonRelease && index.column() == 1) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            for (int button = 0; button < 3; button++) {
                if (toolButtonRect(option.rect, button).contains(mouse->position().toPoint())) {
                    emit tool_button_clicked(index, button);
                    return true;
                }
            }
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}
