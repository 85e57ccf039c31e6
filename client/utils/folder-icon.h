#pragma once
// Gives the default library folder the program's icon in the file manager.
#include <QString>

void setFolderIcon(const QString &folderPath);
