/*
 * Draws one table cell at a time from what the model answers for its roles, keeping no state
 * between calls. Painting and measuring both start by mapping the view's proxy index to the source
 * model, whose mode then decides between list cells and tiles. List cells are built up in layers:
 * background, row band, then the column's content. Measuring formats its texts with the same
 * helper as painting, so a column sized to the hint fits what is drawn. The view must therefore
 * use a FileTableSortFilterProxyModel over a FileTableModel; anything else ends the program.
 */
#include "client/ui/file-browser/file-table-delegate.h"

#include <QPainter>
#include <QPainterPath>
#include <QSet>

#include "client/ui/file-browser/dirent-order.h"
#include "client/ui/file-browser/file-table-model.h"
#include "client/ui/share-badge.h"
#include "client/utils/display-texts.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/utils/text-metrics.h"
#include "client/widgets/menu-dots.h"

namespace {

constexpr int kRowInset = 6;
constexpr int kNameIndent = 18;
constexpr int kIconBox = 40;
// A list pixmap exactly this many pixels wide or high is taken for a stock icon and not for a
// thumbnail.
constexpr int kListFallback = 36;
constexpr int kTileInset = 5;
// In the tile modes a stock icon is recognised by being this much smaller than the tile size.
constexpr int kTileFallbackMargin = 12;
constexpr int kEmblem = 16;
// Room left of a list cell's text, and right of it up to the next column.
constexpr int kTextIndent = 9;
// Counted only when a column is measured; painting lets the text run to the cell's right edge.
constexpr int kTextGap = 16;
// A long modifier name is cut short rather than narrowing the file names.
constexpr int kModifierMaxWidth = 200;
// The Size column's progress bar while a file downloads.
constexpr int kProgressWidth = 64;

QPixmap emblem(const QString &path)
{
    return QIcon(path).pixmap(kEmblem, kEmblem);
}

// State 1 has its own picture and every other value gets the general one. Callers skip state 0,
// which means no emblem.
QString lockIconPath(int lockState)
{
    return QStringLiteral(":/images/filebrowser/%1.png")
        .arg(lockState == 1 ? QStringLiteral("locked-by-me") : QStringLiteral("locked"));
}

// Gives the model and, through source, the index in its terms. Model calls need that index, since
// the proxy's sorting and filtering make its rows differ from the model's. A view without this
// proxy and model stops at qFatal.
const FileTableModel *sourceModelOf(const QModelIndex &index, QModelIndex *source)
{
    const auto *proxy = qobject_cast<const FileTableSortFilterProxyModel *>(index.model());
    if (!proxy)
        qFatal("proxy_model is not a FileTableSortFilterProxyModel");
    const auto *model = qobject_cast<const FileTableModel *>(proxy->sourceModel());
    if (!model)
        qFatal("model bad");
    *source = proxy->mapToSource(index);
    return model;
}

// The row band: the cell less 6 px above and below, with a rounded left end
// in the first column and a rounded right end in the last.
QPainterPath bandShape(const QRect &band, int column)
{
    QPainterPath shape;
    // The rounded end and the plain rest overlap, in the name column from 22 to 40 px. The default
    // odd-even rule would leave that strip unpainted. The plain part starts at 22, past the 12 px
    // corners that begin at 4, so it does not square them off.
    shape.setFillRule(Qt::WindingFill);
    if (column == FILE_COLUMN_NAME) {
        shape.addRoundedRect(QRectF(band.x() + 4, band.y(), 36, band.height()), 12, 12);
        shape.addRect(QRectF(band.x() + 22, band.y(), band.width() - 22, band.height()));
    } else if (column == FILE_COLUMN_MENU) {
        shape.addRoundedRect(QRectF(band.x() + band.width() - 40, band.y(), 36, band.height()), 12, 12);
        shape.addRect(QRectF(band.x(), band.y(), band.width() - 22, band.height()));
    } else {
        shape.addRect(band);
    }
    return shape;
}

// The text a date, size or modifier cell of the list shows.
QString listCellText(const FileTableModel *model, const QModelIndex &source)
{
    // Used by both painting and sizeHint: a format changed here changes the drawn text and the
    // measured width together.
    const QVariant value = model->data(source, Qt::DisplayRole);
    switch (source.column()) {
    case FILE_COLUMN_MTIME:
        return relativeTimeText(value.toLongLong(), true);
    case FILE_COLUMN_SIZE:
        // An empty value stays blank; converted to a number it would become 0 and show as a size.
        return value.toString().isEmpty() ? QString() : readableFileSize(value.toLongLong());
    default:
        return value.toString();
    }
}

// Empty when the row has nothing to show as progress. The text belongs to the progress column, but
// the Size column draws it.
QString downloadProgress(const FileTableModel *model, const QModelIndex &source)
{
    return model->data(source.siblingAtColumn(FILE_COLUMN_PROGRESS), Qt::DisplayRole).toString();
}

void paintProgressBar(QPainter *painter, const QRect &bar, int value)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(Qt::gray), 1));
    painter->setBrush(Qt::NoBrush);
    // Half a pixel inwards puts the 1 px outline on whole pixels; on the edge itself, antialiasing
    // would blur it over two.
    painter->drawRoundedRect(QRectF(bar).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    if (value > 0) {
        QRectF chunk = QRectF(bar).adjusted(1, 1, -1, -1);
        // A 64 px bar has 62 px inside its outline, so 50 fills 31 px. Zero draws no filling.
        chunk.setWidth(chunk.width() * qMin(value, 100) / 100.0);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xE5, 0x4B, 0x68));
        painter->drawRoundedRect(chunk, 2, 2);
    }
    painter->setPen(themeColor(TextColor));
    painter->drawText(bar, Qt::AlignCenter, QStringLiteral("%1%").arg(value));
    painter->restore();
}

} // namespace

// Text that is not a whole number gives 0 and numbers are held to 0 through 100, so 150% becomes
// 100 and 12.5% becomes 0.
int progressValue(const QString &progressText)
{
    QString text = progressText;
    if (text.endsWith(QLatin1Char('%')))
        text.chop(1);
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? qBound(0, value, 100) : 0;
}

FileTableViewDelegate::FileTableViewDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

void FileTableViewDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                  const QModelIndex &index) const
{
    QModelIndex source;
    const FileTableModel *model = sourceModelOf(index, &source);
    // Each mode needs a case here; one without it ends the program at its first painted cell.
    switch (model->mode()) {
    case LIST_MODE:
        paintListCell(painter, option, model, source);
        break;
    case MEDIUM_ICON_MODE:
    case LARGE_ICON_MODE:
        paintTile(painter, option, model, source);
        break;
    default:
        qFatal("undefined FileTableMode %d", int(model->mode()));
    }
}

// The band and the content are each drawn between save and restore, so pen, clip and render hints
// do not leak into the next cell. Heights are reckoned from the model's size hint, and the text is
// cut to the cell's real width.
void FileTableViewDelegate::paintListCell(QPainter *painter, const QStyleOptionViewItem &option,
                                          const FileTableModel *model, const QModelIndex &source) const
{
    const QRect cell = option.rect;
    const QSize hint = model->data(source, Qt::SizeHintRole).toSize();
    QString text = model->data(source, Qt::DisplayRole).toString();
    const bool selected = option.state & QStyle::State_Selected;
    const int column = source.column();

    painter->save();
    // The whole cell is filled first, so the strips above and below the band and its rounded
    // corners show the background colour.
    painter->fillRect(cell, themeColor(SecondaryBackgroundColor));
    const QRect band = cell.adjusted(0, kRowInset, 0, -kRowInset);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(bandShape(band, column), themeColor(selected ? ZelvoLightColor : PrimaryBackgroundColor));
    painter->restore();

    const auto textStep = [&](const QString &shown) {
        const QRect room(cell.x() + kTextIndent, cell.y(), qMax(0, cell.width() - kTextIndent), cell.height());
        painter->save();
        painter->setPen(themeColor(TextColor));
        painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          elideText(shown, option.font, room.width()));
        painter->restore();
    };

    switch (column) {
    case FILE_COLUMN_NAME: {
        const QPixmap pixmap = model->data(source, Qt::DecorationRole).value<QPixmap>();
        // Pixmap sizes are in device pixels and the cell's in logical ones. At ratio 2 a 72 px
        // pixmap is 36 wide, so it sits 2 px inside the 40 px icon box.
        const double ratio = globalDevicePixelRatio();
        const int w = int(qMin<double>(kIconBox, pixmap.width() / ratio));
        const int h = int(qMin<double>(hint.height(), pixmap.height() / ratio));
        // The hint's height counts from the cell's top while the band starts 6 px lower, so
        // kRowInset is taken off again to centre the icon in the row.
        const QRect iconRect(band.x() + kNameIndent + (kIconBox - w) / 2, band.y() + (hint.height() - h) / 2 - kRowInset,
                             w, h);
        // The name must be an image's and neither side may have the stock icon's size; only then
        // does the icon get a coloured frame behind it. The sizes compared are raw pixels, without
        // the ratio.
        const bool thumbnail =
            FileTableModel::isImageName(text) && pixmap.width() != kListFallback && pixmap.height() != kListFallback;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        if (thumbnail) {
            QPainterPath frame;
            frame.addRoundedRect(
                QRectF(band.x() + kNameIndent, band.y() + (hint.height() - kIconBox) / 2 - kRowInset, kIconBox, kIconBox),
                4, 4);
            painter->fillPath(frame, themeColor(ZelvoLightColor));
        }
        if (!pixmap.isNull())
            painter->drawPixmap(iconRect, pixmap);
        const int lockState = model->data(source, FileLockStateRole).toInt();
        // Drawn after the icon, since it overlaps it: the icon box spans 18 to 58 px from the left
        // and the emblem 46 to 62.
        if (lockState != 0)
            painter->drawPixmap(QRect(band.topLeft() + QPoint(kNameIndent + 28, 22), QSize(kEmblem, kEmblem)),
                                emblem(lockIconPath(lockState)));
        painter->setPen(themeColor(PrimaryForegroundColor));
        // From beside the icon to the cache emblem at the cell's right end.
        const QRect room(cell.x() + kNameIndent + 60, cell.y(), qMax(0, cell.width() - kNameIndent - 60 - 24),
                         cell.height());
        painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          elideText(text, option.font, room.width()));
        const QVariant status = model->data(source, FileCacheStatusRole);
        // Only an invalid value means no emblem; a status of 0 is valid and gets its icon.
        if (status.isValid())
            painter->drawPixmap(QRect(cell.right() - 22, cell.center().y() - 8, kEmblem, kEmblem),
                                getCacheStatusIcon(status.toInt()).pixmap(kEmblem, kEmblem));
        painter->restore();
        break;
    }
    case FILE_COLUMN_SIZE: {
        const QString progress = downloadProgress(model, source);
        // While there is progress text, the bar takes the place of the size.
        if (!progress.isEmpty()) {
            const QSize size(kProgressWidth, hint.height() / 2 - 4);
            paintProgressBar(painter, QRect(band.topLeft() + QPoint(0, hint.height() / 4 - 1), size),
                             progressValue(progress));
            break;
        }
        textStep(listCellText(model, source));
        break;
    }
    case FILE_COLUMN_MTIME:
    case FILE_COLUMN_MODIFIER:
        textStep(listCellText(model, source));
        break;
    // Its text is drawn in the Size column; the empty case keeps this column out of the warning
    // below.
    case FILE_COLUMN_PROGRESS:
        break;
    case FILE_COLUMN_MENU: {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QString share = model->data(source, Qt::DecorationRole).toString();
        if (!share.isEmpty()) {
            // The band stays inside the row's rounded end; the badge sits on
            // the row's middle line, as its "..." and texts do.
            painter->setClipPath(bandShape(band, column));
            painter->drawPixmap(band.topRight() - QPoint(71, 0),
                                QPixmap(themeIsDark() ? QStringLiteral(":/images/filebrowser/highlight-darktheme.png")
                                                    : QStringLiteral(":/images/filebrowser/highlight.png")));
            // Clipping ends before the badge, so only the highlight is cut to the band's shape.
            painter->setClipping(false);
            painter->drawPixmap(QRect(band.right() - 31, band.y() + (band.height() - 20) / 2, 20, 20),
                                QIcon(shareBadgePath(share)).pixmap(20, 20));
        }
        // Centred by height like the badge: in a band 48 px high the dots start 15 px down and the
        // badge 14.
        paintMenuDots(painter, QRect(band.x(), band.y() + (band.height() - 18) / 2, 36, 18));
        painter->restore();
        break;
    }
    default:
        qWarning("invalid item (row)");
        break;
    }
}

// Only the width is worked out here; the height is the model's in every case. Date, size and
// modifier depend on their text, the menu column is fixed and the others keep the model's width.
QSize FileTableViewDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QModelIndex source;
    const FileTableModel *model = sourceModelOf(index, &source);
    const QSize hint = model->data(source, Qt::SizeHintRole).toSize();
    if (model->mode() != LIST_MODE)
        return hint;
    switch (source.column()) {
    case FILE_COLUMN_MTIME:
    case FILE_COLUMN_SIZE:
    case FILE_COLUMN_MODIFIER: {
        int width = option.fontMetrics.horizontalAdvance(listCellText(model, source));
        // A name 250 px wide counts as 200, which makes the cell 9 + 200 + 16 = 225 px; painting
        // then shortens the name to fit.
        if (source.column() == FILE_COLUMN_MODIFIER)
            width = qMin(width, kModifierMaxWidth);
        // Follows the painting, which shows the bar instead of the size: the cell then asks for 9
        // + 64 + 16 = 89 px, whatever the size's text would need.
        if (source.column() == FILE_COLUMN_SIZE && !downloadProgress(model, source).isEmpty())
            width = kProgressWidth;
        return QSize(kTextIndent + width + kTextGap, hint.height());
    }
    case FILE_COLUMN_MENU:
        return QSize(kMenuColumnWidth, hint.height());
    default:
        return hint;
    }
}

// Draws the card, then the picture, then the name and emblems, which have to lie on top because a
// thumbnail covers the whole card.
void FileTableViewDelegate::paintTile(QPainter *painter, const QStyleOptionViewItem &option,
                                      const FileTableModel *model, const QModelIndex &source) const
{
    const QRect cell = option.rect;
    const int tile = tileIconSize(model->mode());
    painter->save();
    painter->fillRect(cell, themeColor(SecondaryBackgroundColor));
    // A grid cell without an entry gets just the background. The painter is restored on this way
    // out too, since the view goes on using it.
    if (!model->direntAt(model->toDirentIndex(source))) {
        painter->restore();
        return;
    }
    const bool selected = option.state & QStyle::State_Selected;
    const QRect card = cell.adjusted(kTileInset, kTileInset, -kTileInset, -kTileInset);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath cardShape;
    cardShape.setFillRule(Qt::WindingFill);
    cardShape.addRoundedRect(card, 4, 4);
    painter->fillPath(cardShape, themeColor(selected ? ZelvoLightColor : PrimaryBackgroundColor));

    const QString text = model->data(source, Qt::DisplayRole).toString();
    const QPixmap pixmap = model->data(source, Qt::DecorationRole).value<QPixmap>();
    const double ratio = globalDevicePixelRatio();
    const int w = int(qMin<double>(card.width() - 20, pixmap.width() / ratio));
    // The 55 px are 20 above the picture and 35 below it for the name. In a card 150 px high the
    // picture ends by 115 and the name starts at 124.
    const int h = int(qMin<double>(card.height() - 55, pixmap.height() / ratio));
    QRect image(card.x() + (card.width() - w) / 2, card.y() + 20, w, h);
    // With a tile size of 100, an image file whose pixmap is 88 px wide or high still counts as
    // showing its stock icon.
    const bool thumbnail = FileTableModel::isImageName(text) && pixmap.width() + kTileFallbackMargin != tile &&
                           pixmap.height() + kTileFallbackMargin != tile;
    if (thumbnail && !pixmap.isNull()) {
        // A thumbnail fills the whole card, cropped to its rounded shape.
        image = card;
        // Expanding covers the card on both sides and the excess is cut evenly: a 200 by 100
        // picture on a 100 by 100 card loses 50 px left and right.
        const QPixmap scaled =
            pixmap.scaled(image.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QImage clipped(image.size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; cleared to transparent, the corners outside the
        // clip let the card's surroundings show through.
        clipped.fill(Qt::transparent);
        QPainter inner(&clipped);
        inner.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0, 0, image.width(), image.height()), 4, 4);
        inner.setClipPath(clip);
        inner.drawPixmap(QPoint(0, 0), scaled,
                         QRect((scaled.width() - image.width()) / 2, (scaled.height() - image.height()) / 2,
                               image.width(), image.height()));
        // Painting on the image has to be finished before it is drawn into the cell.
        inner.end();
        painter->drawImage(image.topLeft(), clipped);
    } else if (!pixmap.isNull() && w > 0 && h > 0) {
        // Scaled to device pixels but drawn in logical ones, which keeps it sharp: at ratio 2 a 40
        // px box gets an 80 px pixmap shown 40 wide.
        const QPixmap scaled = pixmap.scaled(image.size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QSize shown = scaled.size() / ratio;
        painter->drawPixmap(QRect(image.x() + (image.width() - shown.width()) / 2,
                                  image.y() + (image.height() - shown.height()) / 2, shown.width(), shown.height()),
                            scaled);
    }
    // Over a thumbnail the name is white in both themes, as it lies on the picture and not on the
    // card's colour.
    painter->setPen(thumbnail ? QColor(QStringLiteral("#fff")) : themeColor(PrimaryForegroundColor));
    painter->drawText(QRect(card.bottomLeft() + QPoint(10, -25), QSize(card.width() - 20, 15)),
                      Qt::AlignCenter | Qt::TextSingleLine, elideText(text, option.font, card.width() - 20));
    const int lockState = model->data(source, FileLockStateRole).toInt();
    if (lockState != 0)
        painter->drawPixmap(QRect(card.topLeft() + QPoint(10, 10), QSize(kEmblem, kEmblem)),
                            emblem(lockIconPath(lockState)));
    const QVariant status = model->data(source, FileCacheStatusRole);
    // Measured from the cell's corner, not the card's: the 16 px emblem starts 26 px in from it,
    // which keeps it inside the card's 5 px inset.
    if (status.isValid())
        painter->drawPixmap(QRect(cell.bottomRight() - QPoint(26, 26), QSize(kEmblem, kEmblem)),
                            getCacheStatusIcon(status.toInt()).pixmap(kEmblem, kEmblem));
    painter->restore();
}
