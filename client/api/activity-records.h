/*
 * Plain value types that carry parsed server answers to the views. Static factories build them,
 * singly or as lists, and a caller passes Kind or isV2 to tell the list readers which form the
 * JSON has. Numbers and flags start at zero or false, so a default-made object is well defined
 * before a factory fills it.
 */
#pragma once
// What the activity, library-history and starred-items views show: one
// event, the changes of one commit, one starred item; each read from the
// server's JSON.
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QStringList>
#include <vector>

#include <jansson.h>

// Declared here so that users of this header need not include GLib; only a pointer to it is used.
typedef struct _GList GList;

class DrovEvent
{
public:
    enum Kind { EVENTS = 0, ACTIVITIES = 1, HISTORY = 2 };

    QString author;
    QString nick;
    QString repoId;
    QString repoName;
    QString etype;
    QString commitId;
    QString desc;
    QString operationText;
    qint64 timestamp = 0;
    bool isV2 = false;
    bool anonymous = false;

    static DrovEvent fromJSON(const json_t *json);
    static DrovEvent fromJSONV2(const json_t *json);
    static DrovEvent fromHistoryJSON(const json_t *json);
    static std::vector<DrovEvent> listFromJSON(const json_t *json, Kind kind);

    // Details are looked up by commit, so an event with an empty commitId has none to open.
    bool isDetailsDisplayable() const { return !commitId.isEmpty(); }
    QString toString() const;
};

class CommitDetails
{
public:
    QStringList added_files;
    QStringList deleted_files;
    QStringList modified_files;
    QStringList added_dirs;
    QStringList deleted_dirs;
    QList<QPair<QString, QString>> renamed_files;

    static CommitDetails fromJSON(const json_t *json);
    // From the daemon's diff entries (DrovikDiffEntry objects).
    static CommitDetails fromObjList(GList *entries);
};

class StarredItem
{
public:
    enum Type { FILE = 0, DIR = 1, REPO = 2 };

    QString repoId;
    QString repoName;
    QString path;
    qint64 size = 0;
    qint64 mtime = 0;
    QString objName;
    // Starts as FILE, so isFile() is true until another type is set.
    int type = FILE;
    bool isV2 = false;

    static StarredItem fromJSON(const json_t *json);
    static StarredItem fromJSONV2(const json_t *json);
    static std::vector<StarredItem> listFromJSON(const json_t *json, bool isV2);

    QString name() const;
    bool isFile() const { return type == FILE; }
};

// Registration lets these values travel in a QVariant.
Q_DECLARE_METATYPE(DrovEvent)
Q_DECLARE_METATYPE(CommitDetails)
Q_DECLARE_METATYPE(StarredItem)
