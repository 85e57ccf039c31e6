#pragma once
// The account records (Account, ServerInfo, AccountInfo) are plain values
// that the daemon link carries too: they live in utils.
#include "client/utils/account.h"
