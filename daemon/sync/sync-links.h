#pragma once
// Fills the entries that the sync manager, the path sync status, the
// file-lock cache and the clone manager own in the repository manager's,
// the transfer manager's and the notification client's hook tables.
struct DrovikSession;

void sync_engine_link(DrovikSession *session);
