/*
 * A static local runs the resource registration only on the first call.
 */
#include "client/ui/sharing/sharing-resources.h"

#include <QtGlobal>

static void initSharingResources()
{
    Q_INIT_RESOURCE(sharing);
}

void ensureSharingResources()
{
    static const bool done = (initSharingResources(), true);
    (void)done;
}
