/*
 * Builds four of the panel's tab pages, so that the caller deals with TabView alone and needs no
 * concrete page class. Two pages get just the accounts service, the other two the whole bundle.
 */
#include "client/ui/main-window/panel-tabs.h"

#include "client/ui/activities/activities-tab.h"
#include "client/ui/repos/repos-tab.h"
#include "client/ui/search/search-tab.h"
#include "client/ui/starred/starred-files-tab.h"
#include "client/ui/window-services.h"

TabView *makeStarredTab(const WindowServices &services)
{
    return new StarredFilesTab(services.accounts);
}

TabView *makeActivitiesTab(const WindowServices &services)
{
    return new ActivitiesTab(services);
}

TabView *makeReposTab(const WindowServices &services)
{
    return new ReposTab(services);
}

TabView *makeSearchTab(const WindowServices &services)
{
    return new SearchTab(services.accounts);
}
