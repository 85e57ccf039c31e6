#pragma once
// The picture of an account until the server's avatar is fetched: the
// first letter of its name on a colour picked by the name.
#include <QImage>
#include <QString>

QImage defaultAvatar(const QString &name, int size);
