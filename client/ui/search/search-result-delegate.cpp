/*
 * Paints a search hit as a fixed-size card in the list view. Both sizeHint and paint first ask
 * itemOf for the row's item, which works only on a SearchResultListModel, so an index of another
 * model gets the default size and a plain background. For a hit, paint reads the record under
 * Qt::UserRole and stacks three lines of text beside the icon, each placed from the rectangle the
 * one before returned.
 */
#include "client/ui/search/search-result-delegate.h"

#include <QIcon>
#include <QListWidgetItem>
#include <QPainter>

#include "client/ui/search/search-result-model.h"
#include "client/ui/tabs/card-painter.h"
#include "client/utils/display-texts.h"
#include "client/utils/style/font-scale.h"

namespace {

constexpr int kIconSize = 40;
const QPoint kIconOffset(20, 30);

const QListWidgetItem *itemOf(const QModelIndex &index)
{
    const auto *model = qobject_cast<const SearchResultListModel *>(index.model());
    return model ? model->itemAt(index) : nullptr;
}

} // namespace

SearchResultItemDelegate::SearchResultItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QString SearchResultItemDelegate::locationText(const FileSearchResult &result)
{
    // The length left after the leading slash, the name and a folder's trailing slash is the
    // parent path: "/a/b/" with the name "b" gives 5 - 2 - 1 = 2 characters, "a/".
    const int k = result.fullpath.endsWith(QLatin1Char('/')) ? 2 : 1;
    const QString folder = result.fullpath.mid(1, result.fullpath.size() - k - result.name.size());
    if (folder.isEmpty())
        return result.repo_name;
    // The parent path still ends in its slash here, which is cut off.
    return result.repo_name + QLatin1Char('/') + folder.chopped(1);
}

QSize SearchResultItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (!itemOf(index))
        return QStyledItemDelegate::sizeHint(option, index);
    return QSize(300, 90);
}

void SearchResultItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    const QListWidgetItem *item = itemOf(index);
    if (!item || item->type() == SearchResultListModel::kPlaceholderType) {
        painter->fillRect(option.rect, themeColor(SecondaryBackgroundColor));
        return;
    }
    const FileSearchResult result = item->data(Qt::UserRole).value<FileSearchResult>();
    paintRowCard(painter, option);
    const QPoint iconAt = option.rect.topLeft() + kIconOffset;
    const QIcon icon = qvariant_cast<QIcon>(item->data(Qt::DecorationRole));
    painter->drawPixmap(iconAt, icon.pixmap(kIconSize, kIconSize));

    const QPoint textAt = iconAt + QPoint(50, -10);
    // QRect::right() is left + width - 1, hence the + 1. A row 300 wide at x = 0 has its text at x
    // = 70 and leaves 300 - 70 - 20 = 210 for it.
    const int w = option.rect.right() + 1 - textAt.x() - 20;
    const QFont nameFont = designSizedFont(option.font, 14);
    const QFont smallFont = designSizedFont(option.font, 12);
    const QColor secondary = themeColor(SecondaryForegroundColor);
    const QRect name = drawCardText(painter, QRect(textAt, QSize(w, 30)), result.name, nameFont, nameFont,
                                    themeColor(PrimaryForegroundColor));
    const QRect location = drawCardText(painter, QRect(name.bottomLeft() + QPoint(0, 5), QSize(w, 16)),
                                        locationText(result), smallFont, option.font, secondary);
    drawCardText(painter, QRect(location.bottomLeft() + QPoint(0, 7), QSize(w, 16)),
                 readableFileSize(result.size) + QStringLiteral("  ") + relativeTimeText(result.mtime), smallFont,
                 option.font, secondary);
}
