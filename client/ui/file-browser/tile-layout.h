#pragma once
// The layout of a browser table in a tile mode: no header, every column
// and row one cell of the mode's size, single tiles selected. `columns`:
// the model's own count of tile columns.
#include "client/ui/file-browser/file-table-mode.h"

class QTableView;

void applyTileLayout(QTableView *view, FileTableMode mode, int columns);
