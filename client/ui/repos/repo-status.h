#pragma once
// The status a library row reports beside its name: download progress or
// failure, sync progress, sync error. Built from the records the row holds
// (the daemon's record carries the transfer percentage), never by asking the
// daemon, so sorting and painting make no calls.
#include <QString>

class RepoItem;

QString repoStatusText(const RepoItem &item);
