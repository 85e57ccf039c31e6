#pragma once
// What a library row shows, worked out from the row's records and the
// library's recorded sync error: status text and kind, the state that picks
// the card's border, the share badge, the tool tip. Pure functions, so the
// painting code only paints and the rules can be tested on their own.
#include <QString>

class RepoItem;
class ServerRepo;

enum class RepoStatusKind { Normal, Syncing, Error };

struct RepoRowStatus {
    QString text;
    RepoStatusKind kind = RepoStatusKind::Normal;
};

// errorId: the library's recorded sync error, -1 for none.
RepoRowStatus repoRowStatus(const RepoItem &item, int errorId);
QString repoRowToolTip(const RepoItem &item, int errorId);
bool repoRowHasClickableError(const RepoItem &item, int errorId);
// When the library last changed (s): the server's time, or the newest
// commit the daemon made or took here when that is later, since the
// server's list is read again only every few minutes.
qint64 repoRowModifiedTime(const RepoItem &item);
// Whether all the row shows is the server's last list, while that list
// could not be renewed: a library synced or being downloaded here shows
// the daemon's current state.
bool repoRowIsLastKnown(const RepoItem &item, bool listLastKnown);
QString repoLastKnownText(const RepoItem &item);
// "cloud-unsynced", "pause", "exclamation", "waiting", "cloud-sync",
// "cloud-synced" or "question"; previous: the name last computed for the
// library, kept while it initialises.
QString repoStateIconName(const RepoItem &item, int errorId, bool autoSync,
                          const QString &previous);
// "share-own", "share-me", "share-group" or empty.
QString repoShareIconName(const ServerRepo &repo);
// The category whose flag hides the row, or -1 when none does.
int repoHidingCategory(const ServerRepo &repo);
