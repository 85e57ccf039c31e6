#include "client/ui/file-browser/table-theme.h"

#include <QTableView>

#include "client/core/applet.h"
#include "client/utils/style/color-manager.h"

void applyTableTheme(QTableView *view)
{
    if (!gApplet || !gApplet->colorManager())
        return;
    const ColorManager *colors = gApplet->colorManager();
    view->setStyleSheet(QStringLiteral("QTableView { background-color: %1; border: none; }"
                                       "QHeaderView { background-color: %1; border: none; }"
                                       "QHeaderView::section { background-color: %1; color: %2; border: none;"
                                       " padding-left: 4px; }")
                            .arg(colors->getColor(SecondaryBackgroundColor), colors->getColor(TextColor)));
}
