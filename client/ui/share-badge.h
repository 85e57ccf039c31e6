#pragma once
// The badge of how a library is shared ("share-own", "share-me",
// "share-group"), drawn beside its row in the file browser, on its card in
// the libraries tab and on the set-up summary: the picture of the current
// theme, which stands out from that theme's rows.
#include <QString>

#include "client/utils/style/theme.h"

inline QString shareBadgePath(const QString &shareType)
{
    return QStringLiteral(":/images/share-badge/%1%2.svg")
        .arg(shareType, themeIsDark() ? QStringLiteral("-darktheme") : QString());
}
