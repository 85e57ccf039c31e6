#pragma once
// The horizontal header of the browser's tables: in the list mode each
// column's title, left-aligned in 12-pixel text of the model's colour role;
// while the table is empty the name column keeps its width, so the titles
// stay where the rows will be. Tile modes show no titles.
#include <QStringList>
#include <QVariant>

#include "client/ui/file-browser/file-table-mode.h"
#include "client/utils/style/color-manager.h"

struct TableHeaderLook {
    FileTableMode mode = LIST_MODE;
    QStringList titles;        // by section; a missing one shows nothing
    ColorRole foreground = TextColor;
    bool empty = false;        // the model has no rows
    int nameColumnWidth = 0;   // the width section 0 keeps while empty
};

QVariant tableHeaderData(int section, Qt::Orientation orientation, int role, const TableHeaderLook &look);
