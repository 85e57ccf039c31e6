/*
 * Registers the tabs resources on the first call; later calls do nothing.
 */
#include "client/ui/tabs/tab-resources.h"

#include <QtGlobal>

// Stays outside any namespace, where Q_INIT_RESOURCE would not work.
static void initTabResources()
{
    Q_INIT_RESOURCE(tabs);
}

void ensureTabResources()
{
    static const bool done = (initTabResources(), true);
    (void)done;
}
