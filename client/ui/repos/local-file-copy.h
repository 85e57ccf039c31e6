#pragma once
// Copies a dropped file into a library's local folder. The copy is written
// under a temporary name that the daemon never syncs (it ends in "~") in
// the target's folder and then renamed over the target in one step, so the
// daemon never sees a half-written file and a failed copy leaves an
// existing target as it was.
#include <QString>

// Empty on success, else why the copy failed (the target is untouched).
QString copyFileReplacing(const QString &source, const QString &target);
