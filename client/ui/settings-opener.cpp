/*
 * Keeps one process-wide function for opening the settings, and signals only when availability
 * flips, not when one opener replaces another.
 */
#include "client/ui/settings-opener.h"

SettingsOpener *SettingsOpener::instance()
{
    static SettingsOpener opener;
    return &opener;
}

void SettingsOpener::setOpener(std::function<void()> open)
{
    const bool was = available();
    mOpen = std::move(open);
    if (was != available())
        emit availabilityChanged(available());
}

void SettingsOpener::open() const
{
    if (mOpen)
        mOpen();
}
