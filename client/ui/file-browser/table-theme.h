#pragma once
// The background of the browser's tables and their header in the current
// theme (the application style sheet styles neither).
class QTableView;

void applyTableTheme(QTableView *view);
