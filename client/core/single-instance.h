#pragma once
// One running client per user: the lock file "<brand>-sync-client.lock" in
// the user's runtime folder (else the temporary one), held until main()
// returns. A stale lock of a crashed client is taken over.
#include <QString>

QString singleInstanceLockPath();
