#include "client/widgets/control-name.h"

#include <QWidget>

void nameIconControl(QWidget *control, const QString &name)
{
    control->setToolTip(name);
    control->setAccessibleName(name);
    control->setFocusPolicy(Qt::TabFocus);
}
