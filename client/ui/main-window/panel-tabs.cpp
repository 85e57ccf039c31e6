#include "client/ui/main-window/panel-tabs.h"

#include <QCoreApplication>

#include "client/ui/repos/repos-tab.h"
#include "client/ui/tabs/placeholder-tab.h"

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("CloudView", source);
}

} // namespace

TabView *makeStarredTab()
{
    return new PlaceholderTab(text("Your starred files will be listed here."));
}

TabView *makeActivitiesTab()
{
    return new PlaceholderTab(text("Recent changes in your libraries will be listed here."));
}

TabView *makeReposTab()
{
    return new ReposTab;
}

TabView *makeSearchTab()
{
    return new PlaceholderTab(text("Search results will be listed here."));
}
