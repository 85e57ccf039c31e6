#pragma once
// A desktop that records what the code under test asked it to open or show
// instead of opening it; pages, files and folders open unless a test says not.
#include <QList>
#include <QStringList>
#include <QUrl>

#include "client/services/service-hooks.h"

class RecordingDesktop : public DesktopOpener
{
public:
    bool openUrl(const QUrl &url) override
    {
        urls << url;
        return canOpenUrl;
    }
    bool openFile(const QString &path) override
    {
        opened << path;
        return canOpen;
    }
    bool showInFileManager(const QString &path) override
    {
        shown << path;
        return canShow;
    }
    QList<QUrl> urls;
    QStringList opened;
    QStringList shown;
    bool canOpen = true;
    bool canShow = true;
    bool canOpenUrl = true; // a browser is there
};
