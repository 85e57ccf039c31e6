/*
 * Builds JSON request bodies with Jansson; new values belong to the caller until compactJsonBody
 * releases them.
 */
#include "client/api/json-body.h"

#include <cstdlib>

QByteArray compactJsonBody(json_t *value)
{
    char *text = json_dumps(value, JSON_COMPACT | JSON_PRESERVE_ORDER);
    json_decref(value);
    // A failed dump gives nullptr, which becomes an empty body.
    const QByteArray body(text ? text : "");
    free(text);
    return body;
}

json_t *jsonString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return json_stringn(utf8.constData(), size_t(utf8.size()));
}

json_t *jsonStringArray(const QStringList &texts)
{
    json_t *array = json_array();
    for (const QString &text : texts)
        json_array_append_new(array, jsonString(text));
    return array;
}
