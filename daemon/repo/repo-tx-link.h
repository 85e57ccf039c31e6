#pragma once
// The repository manager and the sync protocol's transfer manager, each
// handed what it needs of the other when both are in the session.
struct DrovikSession;

void repo_link_transfers(DrovikSession *session);
