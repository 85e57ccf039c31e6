/*
 * Registers the settings_dialog Qt resource on the first call; later calls do nothing.
 */
#include "client/ui/settings/settings-resources.h"

#include <QtGlobal>

static void initSettingsResources()
{
    Q_INIT_RESOURCE(settings_dialog);
}

void ensureSettingsResources()
{
    // The static's initializer runs once, and the comma expression gives it a value.
    static const bool done = (initSettingsResources(), true);
    (void)done;
}
