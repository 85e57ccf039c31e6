#pragma once
// Path helpers for library paths ("/"-separated, rooted at "/") and local
// paths (either separator). The string functions never touch the disk and
// never log; every function reports through its result only.
#include <QString>
#include <QStringList>

// The last component; the path itself when it has no "/" or is one character.
QString getBaseName(const QString &path);
// The parent path: "" for a bare name, "/" for a top-level entry.
QString getParentPath(const QString &path);

// Joins with exactly one "/" at each seam when at most one side brings one.
// Only "/" counts as a separator here.
QString pathJoin(const QString &base, const QStringList &parts);
QString pathJoin(const QString &base, const QString &part);
QString pathJoin(const QString &base, const QString &part1, const QString &part2);
QString pathJoin(const QString &base, const QString &part1, const QString &part2,
                 const QString &part3);

// Replaces each %NAME% by the variable's value; undefined references stay
// as written.
QString expandVars(const QString &text);
// "~" (or "~" + separator) becomes the home folder; "~name" the folder
// "name" beside it. Other paths are returned unchanged.
QString expandTilde(const QString &path);

// True when the name holds a character that Windows forbids in file names
// (< > : " / \ | ? * or a control character); such names cannot sync there.
bool containsInvalidFileNameChars(const QString &name);

// True when the directory exists afterwards (missing parents are created).
bool makeDirPath(const QString &path);
// Copies only when the source exists and the destination does not; the
// source may be a resource path (":/..."). A failed write removes the
// partial copy and answers false.
bool copyFileNoOverwrite(const QString &src, const QString &dst);
