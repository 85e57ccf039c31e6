#pragma once
// Order for file names as people read them: "file9" before "file10".
#include <QString>

// Negative, 0 or positive. Letters compare case-insensitively and each run of
// ASCII digits compares as one number by its value (of any length), so "a1",
// "a01" and "A1" are equal. It is a strict weak ordering, safe for std::sort
// and sorted containers.
int naturalCompare(const QString &a, const QString &b);
