#pragma once
// Local paths as the shell extension names them, and the synced library
// that holds one. Comparisons are case-sensitive; "\" is a separator only
// where the system says so.
#include <QList>
#include <QString>
#include <optional>

#include "client/daemon-link/local-repo.h"

// "/" separators, "." and ".." segments and doubled separators resolved, no
// trailing "/".
QString cleanLocalPath(const QString &path);
// "/" separators and one trailing "/" removed.
QString normalizedPath(const QString &path);
// As normalizedPath, with each "//" (left to right, not overlapping) made "/" first.
QString normalizedPathCollapsed(const QString &path);

struct RepoMatch {
    LocalRepo repo;
    QString pathInRepo; // "/..." or, for the worktree itself, ""
};

// The library whose worktree (brought to `form`) is the longest one equal
// to `path` (only with `worktreeMatches`) or followed in it by "/". Nested
// libraries: the inner one holds the path.
using PathForm = QString (*)(const QString &);
std::optional<RepoMatch> findRepoForLocalPath(const QList<LocalRepo> &repos, const QString &path, PathForm form,
                                              bool worktreeMatches);

// A library id as the daemon makes them: a UUID in its text form.
bool isValidRepoId(const QString &id);
