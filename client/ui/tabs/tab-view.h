#pragma once
// The base of the panel's tabs that load their content from the server or
// the daemon: a page stack for the tab's own pages (loading, content,
// failure, logged out) and a periodic refresh that runs exactly while the
// tab is shown.
#include <QWidget>

class QStackedWidget;

class TabView : public QWidget
{
    Q_OBJECT
public:
    explicit TabView(QWidget *parent = nullptr);

    QStackedWidget *stack() const { return mStack; }

public slots:
    // Reload the content now, shown or not.
    virtual void refresh() = 0;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    virtual void startRefresh() = 0;
    // Ends the periodic refresh and drops what is in flight.
    virtual void stopRefresh() = 0;

    QStackedWidget *mStack;
};
