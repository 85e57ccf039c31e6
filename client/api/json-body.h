#pragma once
// Request bodies in JSON: compact, members in the order they were set.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <jansson.h>

// Takes ownership of the value and returns its compact text.
QByteArray compactJsonBody(json_t *value);
json_t *jsonString(const QString &text);
json_t *jsonStringArray(const QStringList &texts);
