/*
 * Draws the table of shares and carries a choice in its combo box to the model. A click on the
 * selected row makes the delegate open a combo; a new choice emits commitData, the view answers
 * with setModelData, and that passes the chosen index to the model's setData. The table sets the
 * column widths of a two-column model in setModel and again on a resize, then tells the model the
 * new size. The header can exist before the model does, so the width code tests for a model first.
 */
#include "client/ui/sharing/shared-items-view.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QListView>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>

#include "client/ui/sharing/shared-items-model.h"
#include "client/utils/style/color-manager.h"
#include "client/utils/style/theme.h"

namespace {

} // namespace

SharedItemsTableView::SharedItemsTableView(QWidget *parent) : QTableView(parent)
{
    // Installed before any model is set, because setModel sets its resize modes on whatever header
    // the table has by then.
    setHorizontalHeader(new SharedItemsHeadView(this));
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setShowGrid(false);
    setContentsMargins(0, 0, 0, 0);
    // Maximum makes the size hint the upper limit for the height, so a layout gives spare height
    // to other widgets.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    horizontalScrollBar()->close();
}

void SharedItemsTableView::setModel(QAbstractItemModel *model)
{
    // The base call comes first: it gives the header its sections, and a resize mode can be set
    // only for a section that exists.
    QTableView::setModel(model);
    // Null for a model of another type, so resizeEvent and the header test it before use.
    mModel = qobject_cast<SharedItemsTableModel *>(model);
    // Each table sizes its own columns: one model may feed two tables of
    // different widths, so the model's measure alone can fit only one.
    if (model && model->columnCount() == 2) {
        // The name column takes what the permission column leaves: in a viewport 700 pixels wide,
        // 700 - 300 = 400.
        horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
        horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
        horizontalHeader()->resizeSection(1, SharedItemsTableModel::kPermissionColumnWidth);
    }
}

void SharedItemsTableView::setEmptyText(const QString &text)
{
    mEmptyText = text;
    // The text is painted on the viewport, so the viewport is what needs the repaint.
    viewport()->update();
}

void SharedItemsTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (mEmptyText.isEmpty() || !model() || model()->rowCount() > 0)
        return;
    // In a scroll area the paint event belongs to the viewport, so the painter must open on it and
    // not on the table.
    QPainter painter(viewport());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(viewport()->rect(), Qt::AlignCenter | Qt::TextWordWrap, mEmptyText);
}

// A viewport 500 pixels wide gives the permission column min(300, 250) = 250; from 600 pixels on
// it has its full 300.
void SharedItemsTableView::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // In a narrow table (the private share) the fixed permission column
    // took all but a few pixels and the names were cut short; it takes at
    // most half the table.
    if (mModel && mModel->columnCount() == 2)
        horizontalHeader()->resizeSection(
            1, qMin(int(SharedItemsTableModel::kPermissionColumnWidth), viewport()->width() / 2));
    if (mModel)
        mModel->onResize(event->size());
}

SharedItemsHeadView::SharedItemsHeadView(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
{
    setDefaultAlignment(Qt::AlignLeft);
    setStretchLastSection(false);
    setHighlightSections(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // This mode asks sectionSizeFromContents for the widths. It stays in force until setModel
    // gives the two columns modes of their own.
    setSectionResizeMode(QHeaderView::ResizeToContents);
    setStyleSheet(QStringLiteral("\nQHeaderView::section {\n"
                                 "    border: 0;\n"
                                 "    background: transparent;\n"
                                 "    padding-bottom: 5px;\n"
                                 "    margin-bottom: 10px;\n"
                                 "    border-bottom: 1px solid rgba(112, 112, 112, 15%);\n"
                                 "}"));
}

// Keeps the height from the base class and replaces only the width. Without a table as parent, or
// before it has its model, the base size stands.
QSize SharedItemsHeadView::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    auto *view = qobject_cast<SharedItemsTableView *>(parentWidget());
    if (view && view->sharedItemsModel())
        size.setWidth(logicalIndex == 0 ? view->sharedItemsModel()->nameColumnWidth() : 300);
    return size;
}

SharedItemDelegate::SharedItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

// Paints the whole cell without the base class, so a selected row looks like the others. The save
// and restore pair keeps this cell's pen and font from reaching the next one.
void SharedItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    painter->save();
    painter->fillRect(option.rect, themeColor(PrimaryBackgroundColor, Qt::white));
    // The cell's own rectangle: the table decides how wide each column is.
    const QRect textRect = option.rect.adjusted(4, 4, -4, 0);
    painter->setPen(themeColor(PrimaryForegroundColor, Qt::black));
    painter->setFont(index.data(Qt::FontRole).value<QFont>());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                      index.data(Qt::DisplayRole).toString());
    painter->restore();
}

// The order of the entries is a contract with the model: setEditorData and setModelData pass the
// bare index, and the third entry, index 2, must stay equal to kRemoveShare.
QWidget *SharedItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                          const QModelIndex &) const
{
    auto *combo = new QComboBox(parent);
    combo->addItem(tr("Read Write"));
    combo->addItem(tr("Read Only"));
    combo->addItem(tr("Remove Share"));
    combo->setStyleSheet(QStringLiteral("\nQComboBox {\n"
                                        "    border-radius: 16px;\n"
                                        "}\n"
                                        "QComboBox::drop-down {\n"
                                        "    padding-left: 8px;\n"
                                        "    padding-right: 8px;\n"
                                        "}"));
    auto *list = new QListView(combo);
    combo->setView(list);
    list->setWindowFlag(Qt::NoDropShadowWindowHint);
    // After setView the list sits inside the combo's popup container, which is the real window, so
    // the hint is set there too.
    if (list->parentWidget())
        list->parentWidget()->setWindowFlag(Qt::NoDropShadowWindowHint);
    // Connected after the entries are added: the first addItem moves the index from -1 to 0, which
    // would otherwise count as a choice and be committed.
    connect(combo, &QComboBox::currentIndexChanged, this, &SharedItemDelegate::oncurrentIndexChanged);
    return combo;
}

void SharedItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = static_cast<QComboBox *>(editor);
    const QSignalBlocker quiet(combo); // showing the current value is no choice
    combo->setCurrentIndex(index.data(Qt::EditRole).toInt());
}

void SharedItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    model->setData(index, static_cast<QComboBox *>(editor)->currentIndex(), Qt::EditRole);
}

void SharedItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                              const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

// One delegate serves the editors of different rows, so sender() tells which combo changed. The
// choice is committed at once, without waiting for the editor to lose focus.
void SharedItemDelegate::oncurrentIndexChanged()
{
    if (auto *editor = qobject_cast<QWidget *>(sender()))
        emit commitData(editor);
}

SharedItemsTableView *createSharedItemsTable(QWidget *dialog, SharedItemsTableModel *model)
{
    auto *view = new SharedItemsTableView(dialog);
    view->setModel(model);
    // A view does not own its delegate, so the dialog is made the parent that deletes it.
    view->setItemDelegate(new SharedItemDelegate(dialog));
    view->setEditTriggers(QAbstractItemView::SelectedClicked);
    view->setAccessibleName(QCoreApplication::translate("SharedItemsTableView", "Shared with"));
    // Tab leaves the table for the dialog's other controls; the arrows walk it.
    view->setTabKeyNavigation(false);
    view->setEmptyText(QCoreApplication::translate("SharedItemsTableView",
                                                   "Not shared with anyone yet. Add people above to share it."));
    return view;
}
