/*
 * Registers three compiled-in resource collections, once per process, on the first call.
 */
#include "client/ui/ui-resources.h"

#include <QtGlobal>

static void initUiResources()
{
    Q_INIT_RESOURCE(zelvora_ui);
    Q_INIT_RESOURCE(library_setup);
    Q_INIT_RESOURCE(wizard);
}

void ensureUiResources()
{
    static const bool done = (initUiResources(), true);
    (void)done;
}
