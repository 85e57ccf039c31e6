/*
 * Paints each starred entry as a card and tells the list how big its row is. Both sizeHint and
 * paint reach the entry through entryOf; where that gives null, the first falls back to the base
 * size and the second leaves a bare card. With an entry, paint works downwards from the icon: the
 * name sits beside it, and the detail line hangs below the rectangle that the name really took.
 */
#include "client/ui/starred/starred-file-delegate.h"

#include <QIcon>
#include <QPainter>

#include "client/ui/starred/starred-files-model.h"
#include "client/ui/tabs/card-painter.h"
#include "client/utils/display-texts.h"
#include "client/utils/file-types.h"
#include "client/utils/style/font-scale.h"

namespace {

constexpr int kIconSize = 40;
// In a 90 px row the card spans 10 to 90, so a 40 px icon at 30 covers 30 to 70 and sits centred
// in the card.
const QPoint kIconOffset(20, 30);

const StarredItem *entryOf(const QModelIndex &index)
{
    // The cast fails for a model of another class, a proxy included, and for an invalid index,
    // whose model is null.
    const auto *model = qobject_cast<const StarredFilesListModel *>(index.model());
    return model ? model->itemAt(index) : nullptr;
}

} // namespace

StarredFileItemDelegate::StarredFileItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QString StarredFileItemDelegate::iconPath(const StarredItem &item)
{
    switch (item.type) {
    case StarredItem::DIR:
        return QStringLiteral(":/images/main-panel/folder.svg");
    case StarredItem::REPO:
        return QStringLiteral(":/images/main-panel/library-normal.svg");
    default:
        return fileIconPath(item.name());
    }
}

QString StarredFileItemDelegate::detailText(const StarredItem &item)
{
    const QString time = relativeTimeText(item.mtime);
    return item.isV2 ? time : readableFileSize(item.size) + QStringLiteral("  ") + time;
}

QSize StarredFileItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!entryOf(index))
        return QStyledItemDelegate::sizeHint(option, index);
    return QSize(300, 90);
}

void StarredFileItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    const StarredItem *item = entryOf(index);
    paintRowCard(painter, option);
    if (!item)
        return;
    const QPoint iconAt = option.rect.topLeft() + kIconOffset;
    painter->drawPixmap(iconAt, QIcon(iconPath(*item)).pixmap(kIconSize, kIconSize));

    const QPoint textAt = iconAt + QPoint(50, 0);
    // QRect::right() is the last pixel inside, hence the + 1. For a row from x 0 to 300 the text
    // starts at 70 and w is 300 - 70 - 20 = 210, which ends 10 px before the card's right edge.
    const int w = option.rect.right() + 1 - textAt.x() - 20;
    const QFont nameFont = designSizedFont(option.font, 14);
    const QRect name = drawCardText(painter, QRect(textAt, QSize(w, 30)), item->name(), nameFont, nameFont,
                                    themeColor(PrimaryForegroundColor));
    drawCardText(painter, QRect(name.bottomLeft() + QPoint(0, 5), QSize(w, 30)), detailText(*item),
                 designSizedFont(option.font, 12), option.font, themeColor(SecondaryForegroundColor));
}
