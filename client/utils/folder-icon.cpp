#include "client/utils/folder-icon.h"

#include <QDebug>

void setFolderIcon(const QString &folderPath)
{
    // Folder icons come from Explorer's desktop.ini and shell commands; Linux
    // file managers have no common equivalent, so nothing is written or run.
    qInfo().noquote() << "Custom folder icons are not supported on this platform; leaving"
                      << folderPath << "as it is";
}
