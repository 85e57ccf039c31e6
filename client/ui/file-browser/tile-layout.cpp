/*
 * Turns a table view into a grid of equal square cells that the user cannot resize, since the
 * column header is hidden and fixed.
 */
#include "client/ui/file-browser/tile-layout.h"

#include <QHeaderView>
#include <QTableView>

void applyTileLayout(QTableView *view, FileTableMode mode, int columns)
{
    const int cell = tileCellSize(mode);
    QHeaderView *header = view->horizontalHeader();
    header->hide();
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setStretchLastSection(false);
    header->setCascadingSectionResizes(false);
    header->setHighlightSections(false);
    header->setSortIndicatorShown(false);
    header->setDefaultSectionSize(cell);
    view->verticalHeader()->setDefaultSectionSize(cell);
    // A column hidden earlier would stay hidden through a change of width, so each one is shown
    // first.
    for (int column = 0; column < columns; ++column) {
        view->setColumnHidden(column, false);
        view->setColumnWidth(column, cell);
    }
    view->setSelectionBehavior(QAbstractItemView::SelectItems);
}
