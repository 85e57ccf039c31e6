#pragma once
// The entries cut or copied in a browser window, waiting to be pasted in
// any window: one clipboard for the whole program, as the desktop's is.
#include <QMap>
#include <QString>

#include "client/api/account.h"

struct EntryClipboard {
    bool isCopy = true;
    // Entry name -> 1 for a folder, 0 for a file.
    QMap<QString, int> names;
    // Where the entries are.
    QString path;
    QString repoId;
    Account account;
};

EntryClipboard &entryClipboard();
