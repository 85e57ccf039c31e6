/*
 * Registers the file_icons resources once per process, at the first call.
 */
#include "client/utils/style/utils-resources.h"

#include <QtGlobal>

static void initUtilsResources()
{
    Q_INIT_RESOURCE(file_icons);
}

void ensureUtilsResources()
{
    static const bool done = (initUtilsResources(), true);
    (void)done;
}
