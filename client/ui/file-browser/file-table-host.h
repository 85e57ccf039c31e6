#pragma once
// What the file table (model, view and menus) needs of the window it sits
// in: where it is (account, library, folder, access), the window's entry
// clipboard, and the few cache actions the menu offers. The browser window
// implements it; tests give the table a small fake.
#include <QMap>
#include <QString>

#include "client/api/account.h"
#include "client/api/dirent.h"
#include "client/api/server-repo.h"

class FileTableHost
{
public:
    virtual ~FileTableHost() = default;

    virtual const Account &tableAccount() const = 0;
    virtual const ServerRepo &tableRepo() const = 0;
    // The folder shown, starting with "/".
    virtual const QString &tablePath() const = 0;
    // The folder shown may not be changed.
    virtual bool tableReadonly() const = 0;
    // The table lists the user's libraries instead of a folder.
    virtual bool tableListsLibraries() const = 0;

    // The copy/cut clipboard shared by all browser windows; names map to 1
    // for a folder, 0 for a file.
    virtual void setFilesToBePasted(bool isCopy, const QMap<QString, int> &names) = 0;
    virtual bool hasFilesToBePasted() const = 0;
    virtual Account clipboardAccount() const = 0;

    virtual void retryUploadCachedFile(const DrovDirent &dirent) = 0;
    virtual void openCacheFolder() = 0;
};
