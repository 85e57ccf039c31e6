/*
 * The connection stays null: start() reports failure at once and the destructor has nothing to
 * close.
 */
#include "fake-tray-host.h"

FakeTrayHost::~FakeTrayHost() = default;

bool FakeTrayHost::start()
{
    return false;
}
