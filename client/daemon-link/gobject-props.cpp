/*
 * Reads single GObject properties into Qt values; the function must match the property's declared
 * type, because g_object_get writes through an untyped pointer.
 */
#include "client/daemon-link/gobject-props.h"

#include <glib-object.h>

QString propString(GObject *object, const char *name)
{
    // g_object_get returns a copy of the string, which is freed here; a null property becomes a
    // null QString.
    char *value = nullptr;
    g_object_get(object, name, &value, nullptr);
    QString text = QString::fromUtf8(value);
    g_free(value);
    return text;
}

int propInt(GObject *object, const char *name)
{
    int value = 0;
    g_object_get(object, name, &value, nullptr);
    return value;
}

qint64 propInt64(GObject *object, const char *name)
{
    gint64 value = 0;
    g_object_get(object, name, &value, nullptr);
    return value;
}

bool propBool(GObject *object, const char *name)
{
    // gboolean is as wide as an int, so the address of a C++ bool must not be passed.
    gboolean value = FALSE;
    g_object_get(object, name, &value, nullptr);
    return value != FALSE;
}

void freeObjectList(GList *list)
{
    g_list_free_full(list, g_object_unref);
}
