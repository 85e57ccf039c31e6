#pragma once
// The bridge between Jansson values (server replies) and Qt variants.
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <jansson.h>

// A non-owning view of one JSON object (possibly null); the JSON value must
// outlive it. Missing or mistyped members give empty values.
class JsonWrapper
{
public:
    explicit JsonWrapper(const json_t *object = nullptr) : mObject(object) {}

    QString getString(const char *name) const;
    // 0 unless the member is an integer (a real gives 0 too).
    qint64 getLong(const char *name) const;
    // True for JSON true and for integers other than 0.
    bool getBool(const char *name) const;
    // A wrapper holding nothing unless the member is an object.
    JsonWrapper getObject(const char *name) const;

    const json_t *json() const { return mObject; }

private:
    const json_t *member(const char *name) const;

    const json_t *mObject;
};

// Objects become maps, arrays lists, strings text, integers qint64, reals
// double, booleans bool; null members and elements are left out.
// The error record is accepted for the callers and not used.
QVariantMap mapFromJSON(const json_t *object, json_error_t *error = nullptr);
QVariantList listFromJSON(const json_t *array);
// A JSON object of the map's int and (non-null) text entries, in key
// order; entries of other types are left out.
QString mapToJSONString(const QVariantMap &map);
