/*
 * A function-local static makes the Qt resource registration run on the first call only.
 */
#include "client/widgets/widget-resources.h"

#include <QtGlobal>

static void initWidgetResources()
{
    Q_INIT_RESOURCE(zelvora_widgets);
}

void ensureWidgetResources()
{
    static const bool done = (initWidgetResources(), true);
    (void)done;
}
