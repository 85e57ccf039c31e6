#pragma once
// Reading the properties of the daemon's record objects into Qt values.
// Property names may be written with underscores ("repo_id"); GObject takes
// them for the dashed names the records declare.
#include <QString>
#include <QtGlobal>

typedef struct _GObject GObject;
typedef struct _GList GList;

QString propString(GObject *object, const char *name);
int propInt(GObject *object, const char *name);
qint64 propInt64(GObject *object, const char *name);
bool propBool(GObject *object, const char *name);

// Drops the references of a reply list and frees it.
void freeObjectList(GList *list);
