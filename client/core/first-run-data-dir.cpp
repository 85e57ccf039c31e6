/*
 * Calls InitDrovikDialog's OK step directly and returns the path that drovikDirSet reports, empty
 * when no signal came.
 */
#include "client/core/first-run-data-dir.h"

#include <QObject>

#include "client/ui/library-setup/init-drovik-dialog.h"

QString makeFirstRunDataDir()
{
    QString chosen;
    InitDrovikDialog init;
    QObject::connect(&init, &InitDrovikDialog::drovikDirSet, [&chosen](const QString &path) { chosen = path; });
    init.onOkClicked();
    return chosen;
}
