/*
 * Loads the settings style sheet from the Qt resources and applies the theme to it; an unreadable
 * file gives an empty string.
 */
#include "client/ui/settings/settings-style.h"

#include <QFile>

#include "client/ui/settings/settings-resources.h"
#include "client/utils/style/theme.h"

QString settingsDialogStyleSheet()
{
    // Must come before the open: the ":/settings" path exists only once registered.
    ensureSettingsResources();
    QFile file(QStringLiteral(":/settings/settings-dialog.css"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return themedStyleSheet(QString::fromUtf8(file.readAll()));
}
