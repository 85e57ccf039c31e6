/*
 * Registers the compiled-in zelvora_services resources once per process, on the first call.
 */
#include "client/services/service-resources.h"

#include <QtGlobal>

static void initServiceResources()
{
    Q_INIT_RESOURCE(zelvora_services);
}

void ensureServiceResources()
{
    static const bool done = (initServiceResources(), true);
    (void)done;
}
