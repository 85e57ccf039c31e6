#pragma once
// Small pieces the hand-written forms build their layouts from.
#include <QObject>
#include <QSpacerItem>

// The object, given its object name (style sheets and tests find it by it).
template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

inline QSpacerItem *spacer(int width, int height, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical)
{
    return new QSpacerItem(width, height, horizontal, vertical);
}
