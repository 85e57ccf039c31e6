/*
 * Registers the built-in images first, because the icon's ":/" path resolves only afterwards.
 */
#include "client/core/application-icon.h"

#include <QApplication>
#include <QIcon>

#include "client/ui/ui-resources.h"

void setApplicationWindowIcon()
{
    ensureUiResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/zelvora.png")));
}
