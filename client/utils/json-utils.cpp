/*
 * Turns Jansson values into Qt types and writes flat maps back as JSON text. mapFromJSON and
 * listFromJSON pass each member or element to variantFromJSON, which calls them again for nested
 * objects and arrays. The JsonWrapper getters look members up through member() and test the type
 * before reading. The reading side borrows the tree and takes no reference on it, while its text
 * and containers are copies.
 */
#include "client/utils/json-utils.h"

#include <cstdlib>

namespace {

// Invalid for null (and anything Jansson may add), which callers leave out.
QVariant variantFromJSON(const json_t *value)
{
    switch (json_typeof(value)) {
    case JSON_OBJECT:
        return mapFromJSON(value);
    case JSON_ARRAY:
        return listFromJSON(value);
    case JSON_STRING:
        // The explicit length keeps text that follows an embedded zero character.
        return QString::fromUtf8(json_string_value(value), qsizetype(json_string_length(value)));
    case JSON_INTEGER:
        return qint64(json_integer_value(value));
    case JSON_REAL:
        return json_real_value(value);
    case JSON_TRUE:
        return true;
    case JSON_FALSE:
        return false;
    default:
        return QVariant();
    }
}

} // namespace

const json_t *JsonWrapper::member(const char *name) const
{
    // Null stands for both no object and no such member; the json_is_ macros answer false for it,
    // so the getters need no check of their own.
    return mObject ? json_object_get(mObject, name) : nullptr;
}

QString JsonWrapper::getString(const char *name) const
{
    const json_t *value = member(name);
    if (!json_is_string(value))
        return QString();
    return QString::fromUtf8(json_string_value(value), qsizetype(json_string_length(value)));
}

qint64 JsonWrapper::getLong(const char *name) const
{
    const json_t *value = member(name);
    return json_is_integer(value) ? qint64(json_integer_value(value)) : 0;
}

bool JsonWrapper::getBool(const char *name) const
{
    const json_t *value = member(name);
    return json_is_true(value) || (json_is_integer(value) && json_integer_value(value) != 0);
}

JsonWrapper JsonWrapper::getObject(const char *name) const
{
    const json_t *value = member(name);
    return JsonWrapper(json_is_object(value) ? value : nullptr);
}

QVariantMap mapFromJSON(const json_t *object, json_error_t *)
{
    QVariantMap map;
    const char *key;
    const json_t *value;
    // json_object_foreach wants a non-const object; it only reads it.
    json_t *source = const_cast<json_t *>(object);
    json_object_foreach (source, key, value) {
        const QVariant converted = variantFromJSON(value);
        if (converted.isValid())
            map.insert(QString::fromUtf8(key), converted);
    }
    return map;
}

QVariantList listFromJSON(const json_t *array)
{
    QVariantList list;
    for (size_t i = 0; i < json_array_size(array); ++i) {
        const QVariant converted = variantFromJSON(json_array_get(array, i));
        // Dropping nulls shifts later positions: [1, null, 3] becomes a list of two with 3 at
        // index 1.
        if (converted.isValid())
            list.append(converted);
    }
    return list;
}

QString mapToJSONString(const QVariantMap &map)
{
    json_t *object = json_object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        const QVariant &value = it.value();
        // The match is on the exact type: the qint64 that variantFromJSON stores is not an Int and
        // is skipped here.
        if (value.typeId() == QMetaType::Int) {
            json_object_set_new(object, key.constData(), json_integer(value.toInt()));
        } else if (value.typeId() == QMetaType::QString) {
            const QString text = value.toString();
            const QByteArray bytes = text.toUtf8();
            if (!text.isNull())
                json_object_set_new(object, key.constData(),
                                    json_stringn(bytes.constData(), size_t(bytes.size())));
        }
    }
    char *dumped = json_dumps(object, 0);
    const QString result = QString::fromUtf8(dumped);
    // json_dumps allocates the text for its caller, while json_decref also releases the values the
    // _new setters handed to the object.
    free(dumped);
    json_decref(object);
    return result;
}
