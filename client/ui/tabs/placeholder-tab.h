#pragma once
// Stands in for a panel tab whose content is not built yet: one quiet line
// that names what the tab will show. It refreshes nothing.
#include "client/ui/tabs/tab-view.h"

class LogoutView;
class QLabel;

class PlaceholderTab : public TabView
{
    Q_OBJECT
public:
    PlaceholderTab(const QString &text, QWidget *parent = nullptr);

    QLabel *label() const { return mLabel; }
    LogoutView *logoutView() const { return mLogoutView; }
    int refreshCount() const { return mRefreshes; }
    bool refreshRunning() const { return mRunning; }

public slots:
    void refresh() override { mRefreshes++; }

protected:
    void startRefresh() override { mRunning = true; }
    void stopRefresh() override { mRunning = false; }

private slots:
    void onAccountChanged();

private:
    QLabel *mLabel;
    LogoutView *mLogoutView;
    int mRefreshes = 0;
    bool mRunning = false;
};
