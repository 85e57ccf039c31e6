#include "client/ui/main-window/panel-tabs.h"

#include "client/ui/activities/activities-tab.h"
#include "client/ui/repos/repos-tab.h"
#include "client/ui/search/search-tab.h"
#include "client/ui/starred/starred-files-tab.h"

TabView *makeStarredTab()
{
    return new StarredFilesTab;
}

TabView *makeActivitiesTab()
{
    return new ActivitiesTab;
}

TabView *makeReposTab()
{
    return new ReposTab;
}

TabView *makeSearchTab()
{
    return new SearchTab;
}
