/*
 * Draws the search hits as a table or as tiles, and turns double clicks and the context menu into
 * signals for the window. setModel() puts a sorting proxy between view and model, so the indexes
 * the view deals in are proxy indexes and have to be mapped to the source before a hit is looked
 * up. The delegate does this for each cell and paints it from the source model's data. The hit a
 * menu action is meant for is kept as a copy in item_, because a model reset may drop the
 * original.
 */
#include "client/ui/file-browser/search-results-view.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include "client/ui/file-browser/ask-for.h"
#include "client/ui/file-browser/search-results-model.h"
#include "client/ui/file-browser/table-header-view.h"
#include "client/ui/file-browser/table-theme.h"
#include "client/ui/file-browser/tile-layout.h"
#include "client/ui/menu/drov-menu.h"
#include "client/ui/menu/menu-choice.h"
#include "client/utils/display-texts.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"
#include "client/utils/text-metrics.h"

namespace {

// Gives the model behind the proxy and, in source, the index mapped to it. The delegate works with
// this pair of models only; any other ends the program through qFatal().
const FileBrowserSearchModel *searchModelOf(const QModelIndex &index, QModelIndex *source)
{
    const auto *proxy = qobject_cast<const FileSearchSortFilterProxyModel *>(index.model());
    if (!proxy)
        qFatal("proxy_model is not a FileSearchSortFilterProxyModel");
    const auto *model = qobject_cast<const FileBrowserSearchModel *>(proxy->sourceModel());
    if (!model)
        qFatal("model bad");
    *source = proxy->mapToSource(index);
    return model;
}

} // namespace

// ---- the delegate -------------------------------------------------------------

FileBrowserSearchItemDelegate::FileBrowserSearchItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// In the list, the cells of a row together form one card, so each column paints its part of the
// outline; in tile mode each cell has a card of its own.
void FileBrowserSearchItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                          const QModelIndex &index) const
{
    QModelIndex source;
    const FileBrowserSearchModel *model = searchModelOf(index, &source);
    const QRect cell = option.rect;
    const bool selected = option.state & QStyle::State_Selected;
    const QSize hint = model->data(source, Qt::SizeHintRole).toSize();
    QString text = model->data(source, Qt::DisplayRole).toString();
    const QPixmap pixmap = model->data(source, Qt::DecorationRole).value<QPixmap>();
    // Pixmap sizes are in device pixels and the cell's in logical ones, hence the divisions below:
    // 80 px at a ratio of 2 are drawn 40 wide.
    const double ratio = globalDevicePixelRatio();
    // Each return below needs its own restore(), since the view paints the other cells with the
    // same painter.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);

    if (model->mode() == LIST_MODE) {
        painter->fillRect(cell, themeColor(SecondaryBackgroundColor));
        // The upper 6 px keep the background colour and make the gap between rows: a 72 px row
        // holds a 66 px card.
        const QRect card = cell.adjusted(0, 6, 0, 0);
        QPainterPath shape;
        // The two rectangles added below overlap. Under the default odd-even rule the overlap
        // would stay unpainted; the winding rule fills it.
        shape.setFillRule(Qt::WindingFill);
        if (source.column() == 0) {
            // Only the left corners end up round: the rounded part spans 4 to 40 px, and the plain
            // one covers its right half from 22 px on.
            shape.addRoundedRect(QRectF(card.x() + 4, card.y(), 36, card.height()), 12, 12);
            shape.addRect(QRectF(card.x() + 22, card.y(), card.width() - 22, card.height()));
        } else if (source.column() == 2) {
            // The mirror image for the last column: the rounded part ends 4 px before the right
            // edge, and the plain one stops 22 px short of it.
            shape.addRoundedRect(QRectF(card.right() - 40, card.y(), 36, card.height()), 12, 12);
            shape.addRect(QRectF(card.x(), card.y(), card.width() - 22, card.height()));
        } else {
            shape.addRect(card);
        }
        painter->fillPath(shape, themeColor(selected ? ZelvoLightColor : PrimaryBackgroundColor));
        switch (source.column()) {
        case 0: {
            const int w = int(qMin<double>(40, pixmap.width() / ratio));
            const int h = int(qMin<double>(hint.height(), pixmap.height() / ratio));
            // Centred in a field 40 px wide that starts 18 px from the left: an icon 32 px wide
            // moves in by another 4.
            painter->drawPixmap(QRect(cell.topLeft() + QPoint(18 + (40 - w) / 2, (hint.height() - h) / 2), QSize(w, h)),
                                pixmap);
            painter->setPen(themeColor(PrimaryForegroundColor));
            // The name starts 20 px after the icon's field, 18 + 40 + 20 = 78. With a hint 300 px
            // wide the rectangle gets 242 and the text is elided to 196, so it ends at 274, within
            // the 300.
            const QRect textRect(cell.topLeft() + QPoint(78, 0), hint - QSize(58, 0));
            painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                              elideText(text, option.font, textRect.width() - 46));
            break;
        }
        case 1:
        case 2:
            // The model returns raw numbers, which become readable here. A folder's size is an
            // empty text and must stay so; converted, it would be shown as a size of 0.
            if (!text.isEmpty())
                text = source.column() == 1 ? relativeTimeText(model->data(source).toLongLong(), true)
                                            : readableFileSize(model->data(source).toLongLong());
            painter->setPen(themeColor(SecondaryForegroundColor));
            painter->drawText(QRect(cell.topLeft() + QPoint(9, 0), hint - QSize(10, 0)),
                              Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
            break;
        default:
            qWarning("invalid item (row)");
            break;
        }
        painter->restore();
        return;
    }

    painter->fillRect(cell, themeColor(SecondaryBackgroundColor));
    // The last row of the grid may have cells after the last hit; they get the background and no
    // card.
    if (!model->resultAt(model->toResultIndex(source))) {
        painter->restore();
        return;
    }
    const QRect card = cell.adjusted(5, 5, -5, -5);
    QPainterPath shape;
    shape.addRoundedRect(card, 4, 4);
    painter->fillPath(shape, themeColor(selected ? ZelvoLightColor : PrimaryBackgroundColor));
    const int w = int(qMin<double>(card.width() - 20, pixmap.width() / ratio));
    // Of the 55 px, 20 stay free above the icon and 35 below it, where the name starts 25 px above
    // the card's lower edge.
    const int h = int(qMin<double>(card.height() - 55, pixmap.height() / ratio));
    const QRect area(card.x() + (card.width() - w) / 2, card.y() + 20, w, h);
    // A small cell can leave no room for the icon, so width and height may be zero or negative
    // here.
    if (w > 0 && h > 0 && !pixmap.isNull()) {
        // Scaled to device pixels and then drawn at the logical size, which keeps the icon sharp
        // on dense screens.
        const QPixmap scaled = pixmap.scaled(area.size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QSize shown = scaled.size() / ratio;
        painter->drawPixmap(QRect(area.x() + (area.width() - shown.width()) / 2,
                                  area.y() + (area.height() - shown.height()) / 2, shown.width(), shown.height()),
                            scaled);
    }
    painter->setPen(themeColor(PrimaryForegroundColor));
    painter->drawText(QRect(card.bottomLeft() + QPoint(10, -25), QSize(card.width() - 20, 15)),
                      Qt::AlignCenter | Qt::TextSingleLine, elideText(text, option.font, card.width() - 20));
    painter->restore();
}

// ---- the view -----------------------------------------------------------------

FileBrowserSearchView::FileBrowserSearchView(QWidget *parent) : QTableView(parent)
{
    // Comes before the header is set up, since the new header replaces the old one and would not
    // take over its settings.
    setHorizontalHeader(new TableHeaderView(this));
    verticalHeader()->hide();
    // The same height as in the size hint the model gives for list rows.
    verticalHeader()->setDefaultSectionSize(72);
    QHeaderView *header = horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(true);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setShowGrid(false);
    setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setMouseTracking(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    setItemDelegate(new FileBrowserSearchItemDelegate(this));
    applyTableTheme(this);
    connect(this, &QAbstractItemView::doubleClicked, this, &FileBrowserSearchView::onItemDoubleClicked);
    createContextMenu();
}

FileBrowserSearchView::~FileBrowserSearchView() = default;

void FileBrowserSearchView::createContextMenu()
{
    context_menu_ = new DrovMenu(this);
    show_in_folder_action_ = new QAction(tr("&Show in folder"), this);
    show_in_folder_action_->setIcon(QIcon(QStringLiteral(":/images/toolbar/file-gray.png")));
    show_in_folder_action_->setIconVisibleInMenu(true);
    show_in_folder_action_->setStatusTip(tr("Show in folder"));
    connect(show_in_folder_action_, &QAction::triggered, this, &FileBrowserSearchView::openParentDir);
    context_menu_->addAction(show_in_folder_action_);
    addAction(show_in_folder_action_);
}

void FileBrowserSearchView::setModel(QAbstractItemModel *model)
{
    // With a model of another type source_model_ turns null, and setMode(), resizeEvent() and
    // resultAt() then do nothing with it.
    source_model_ = qobject_cast<FileBrowserSearchModel *>(model);
    if (!source_model_)
        return;
    // Set before any mode, because the model works out its tile columns from this view's width.
    source_model_->setView(this);
    // The proxy is a child of the source model and is deleted along with it.
    proxy_model_ = new FileSearchSortFilterProxyModel(source_model_);
    proxy_model_->setSourceModel(source_model_);
    QTableView::setModel(proxy_model_);
    setMode(LIST_MODE);
    connect(source_model_, &QAbstractItemModel::modelAboutToBeReset, this, &FileBrowserSearchView::onAboutToReset);
    setSortingEnabled(true);
    sortByColumn(0, Qt::AscendingOrder);
}

void FileBrowserSearchView::setMode(FileTableMode mode)
{
    if (!source_model_)
        return;
    // The model changes first: its reset drops the selection, and the column counts read below
    // depend on the new mode.
    source_model_->setMode(mode);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView *header = horizontalHeader();
    if (mode == LIST_MODE) {
        header->show();
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setStretchLastSection(true);
        header->setCascadingSectionResizes(true);
        header->setHighlightSections(false);
        header->setSortIndicatorShown(true);
        for (int column = 0; column < source_model_->columnCount(); ++column)
            setColumnHidden(column, false);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        verticalHeader()->setDefaultSectionSize(72);
        header->setDefaultSectionSize(0);
        const int widths[] = {250, 160, 95, 95};
        for (int column = 0; column < 4; ++column)
            setColumnWidth(column, widths[column]);
        setSortingEnabled(true);
        sortByColumn(0, Qt::AscendingOrder);
        return;
    }
    applyTileLayout(this, mode, source_model_->columnCount());
    setSortingEnabled(false);
}

void FileBrowserSearchView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    if (!source_model_)
        return;
    // The order counts: the model first takes the new size, then setMode() lays out the columns
    // that fit it.
    source_model_->onResize(event->size());
    setMode(source_model_->mode());
}

void FileBrowserSearchView::onAboutToReset()
{
    // A resize or a change of mode resets the model too, not just new results.
    item_.reset();
}

// Takes an index of the view, not of the model. Null without a model and for a blank tile; the
// pointer leads into the model's own list, so it must not be kept.
const FileSearchResult *FileBrowserSearchView::resultAt(const QModelIndex &proxyIndex) const
{
    if (!source_model_ || !proxyIndex.isValid())
        return nullptr;
    return source_model_->resultAt(source_model_->toResultIndex(proxy_model_->mapToSource(proxyIndex)));
}

// True means that a menu may open, and item_ then holds a copy of the hit under the mouse; on
// false item_ is empty.
bool FileBrowserSearchView::prepareContextMenu(const QPoint &pos)
{
    item_.reset();
    const FileSearchResult *result = resultAt(indexAt(pos));
    if (!result)
        return false;
    // A selected list row has several selected cells, so rows are counted there; in tile mode each
    // cell is a hit of its own.
    const QModelIndexList selection = source_model_->mode() == LIST_MODE ? selectionModel()->selectedRows(0)
                                                                         : selectionModel()->selectedIndexes();
    if (selection.size() != 1) {
        show_in_folder_action_->setEnabled(false);
        return false;
    }
    show_in_folder_action_->setEnabled(true);
    item_ = std::make_unique<FileSearchResult>(*result);
    return true;
}

void FileBrowserSearchView::contextMenuEvent(QContextMenuEvent *event)
{
    if (!prepareContextMenu(event->pos()))
        return;
    // The chosen action runs once the menu's events have ended
    // (menu-choice.h), on the result it was chosen for.
    const std::shared_ptr<const FileSearchResult> item(std::move(item_));
    // The lambda carries its own copy of the hit, because item_ is emptied by a model reset, for
    // example when the window is resized while the menu is open.
    runMenuChoiceLater(context_menu_, viewport()->mapToGlobal(event->pos()), this, [this, item](QAction *action) {
        // Put back for openParentDir(), which runs inside trigger() and finds its hit in item_.
        item_ = std::make_unique<FileSearchResult>(*item);
        // An action's question may outlast the window, and this view with it.
        if (askFor(this, [&] { action->trigger(); }))
            item_.reset();
    });
}

void FileBrowserSearchView::openParentDir()
{
    // Copies: the window's answer may replace the results.
    if (item_)
        emit folderOfResultRequested(FileSearchResult(*item_));
}

void FileBrowserSearchView::closeMenu()
{
    context_menu_->close();
}

void FileBrowserSearchView::onItemDoubleClicked(const QModelIndex &index)
{
    const FileSearchResult *found = resultAt(index);
    // A double click on a blank tile finds no hit. The signal carries a copy, since a receiver may
    // start a new search and so free the hit that found points to.
    if (found && !found->name.isEmpty() && !found->fullpath.isEmpty())
        emit resultOpened(FileSearchResult(*found));
}
