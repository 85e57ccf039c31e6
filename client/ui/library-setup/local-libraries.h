#pragma once
// What the pages that hand a library to the daemon share: which local
// library already uses a folder, and the user's wording of the daemon's
// refusal to add a clone or download task. Folders are compared as the
// folders they name: symbolic links resolved, so a link that points out of
// a folder is out.
#include <QList>
#include <QString>

class LocalRepo;

// The library in `repos` whose worktree is the folder `path` names; its
// name goes to `name`. False (name unchanged) when none is.
bool findLocalRepoIn(const QList<LocalRepo> &repos, const QString &path, QString *name);
// The same over the daemon's current list of local libraries.
bool findLocalRepoByPath(const QString &path, QString *name);

// The daemon's error on adding a task for `worktree`, as the user reads it;
// an empty error means the daemon did not answer.
QString cloneTaskErrorText(const QString &daemonError, const QString &worktree);
