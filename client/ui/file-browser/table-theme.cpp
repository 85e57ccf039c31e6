/*
 * Formats two theme colours into one style sheet for the view, which its header inherits. The
 * colours are copied in as text, so a change of theme shows only after another call.
 */
#include "client/ui/file-browser/table-theme.h"

#include <QTableView>

#include "client/utils/style/theme.h"

void applyTableTheme(QTableView *view)
{
    const ColorManager *colors = themeColorManager();
    if (!colors)
        return;
    view->setStyleSheet(QStringLiteral("QTableView { background-color: %1; border: none; }"
                                       "QHeaderView { background-color: %1; border: none; }"
                                       "QHeaderView::section { background-color: %1; color: %2; border: none;"
                                       " padding-left: 4px; }")
                            .arg(colors->getColor(SecondaryBackgroundColor), colors->getColor(TextColor)));
}
