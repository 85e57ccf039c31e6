#pragma once
// One entry of a cloud folder listing: a folder, a file, or a whole library
// shown as an entry. A plain value; the folder-listing request makes lists
// of them, the browser's views show them.
#include <QList>
#include <QMetaType>
#include <QString>

#include <jansson.h>

#include "client/api/server-repo.h"

class DrovDirent
{
public:
    enum Type {
        DIR = 0,
        FILE = 1,
        REPO = 2,
    };

    Type type = DIR;
    bool readonly = false;
    bool starred = false;
    QString id;
    QString name;
    // Meaningful for files only.
    quint64 size = 0;
    // Seconds since the epoch.
    quint64 mtime = 0;
    bool is_locked = false;
    bool locked_by_me = false;
    QString lock_owner;
    QString lock_owner_name;
    qint64 lock_time = 0;
    QString modifier_name;
    ServerRepo repo;

    bool isDir() const { return type == DIR; }
    bool isFile() const { return type == FILE; }
    bool isRepo() const { return type == REPO; }
    // The lock holder's display name, else the holder's id.
    const QString &getLockOwnerDisplayString() const
    {
        return lock_owner_name.isEmpty() ? lock_owner : lock_owner_name;
    }

    static DrovDirent fromJSON(const json_t *json);
    // One entry per element, in the server's order; a value that is not an
    // array gives an empty list.
    static QList<DrovDirent> listFromJSON(const json_t *json);
    static DrovDirent dir(const QString &name, const ServerRepo &repo = ServerRepo());
    static DrovDirent file(const QString &name, qint64 size, const ServerRepo &repo = ServerRepo());

    // True for a name that is one path component: not empty, not "." or
    // "..", no "/" and no NUL. Names from the server are joined onto local
    // folders, so anything else must never be used as a name.
    static bool isValidName(const QString &name);
};

Q_DECLARE_METATYPE(DrovDirent)
