#pragma once
// The notification client's events on libraries (server kind, account,
// folder permissions, stale tokens) answered by the repository manager.
struct DrovikSession;

void repo_link_notifications(DrovikSession *session);
