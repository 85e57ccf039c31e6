#pragma once
// The server's library record (ServerRepo) is a plain value that the daemon
// link carries too: it lives in utils.
#include "client/utils/server-repo.h"
