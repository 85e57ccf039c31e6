#pragma once
// The pages of the panel's tabs that load their content (all but the
// accounts tab, which the panel builds itself). Each tab has its own maker;
// a tab whose page is not built yet gets a placeholder that names what it
// will show. A tab's own page replaces the body of its maker and must be a
// TabView, so that the panel can refresh it on account changes.
class TabView;

TabView *makeStarredTab();
TabView *makeActivitiesTab();
TabView *makeReposTab();
TabView *makeSearchTab();
