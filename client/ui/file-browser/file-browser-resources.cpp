/*
 * Initialises the file_browser resource once per process; Q_INIT_RESOURCE must expand outside any
 * namespace.
 */
#include "client/ui/file-browser/file-browser-resources.h"

#include <QtGlobal>

static void initFileBrowserResources()
{
    Q_INIT_RESOURCE(file_browser);
}

void ensureFileBrowserResources()
{
    static const bool done = (initFileBrowserResources(), true);
    (void)done;
}
