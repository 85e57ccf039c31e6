#pragma once
// The pages of the panel's tabs that load their content (all but the
// accounts tab, which the panel builds itself). Each tab has its own maker;
// the page must be a TabView, so that the panel can refresh it on account
// changes.
class TabView;
struct WindowServices;

TabView *makeStarredTab(const WindowServices &services);
TabView *makeActivitiesTab(const WindowServices &services);
TabView *makeReposTab(const WindowServices &services);
TabView *makeSearchTab(const WindowServices &services);
