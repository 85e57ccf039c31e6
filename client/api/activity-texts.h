#pragma once
// User texts of library changes: commit descriptions written by the server
// and the daemon, and the operation and object texts of one activity.
#include <QString>

QString translateCommitDesc(const QString &desc);
QString translateCommitDescLine(const QString &line);
// Always sets objectName; sets operation only for a known pair of object
// and operation type.
void translateActivityOperation(const QString &path, const QString &name, const QString &repoName,
                                const QString &objType, const QString &opType, const QString &oldRepoName,
                                const QString &oldPath, const QString &oldName, int days, QString &objectName,
                                QString &operation);
