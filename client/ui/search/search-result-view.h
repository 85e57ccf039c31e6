#pragma once
// The list of search hits; its menu shows the folder that holds a hit.
#include <QListView>

class QAction;

class SearchResultListView : public QListView
{
    Q_OBJECT
public:
    explicit SearchResultListView(QWidget *parent = nullptr);

    QAction *showInFolderAction() const { return mShowInFolder; }
    // Gives the action the first selected hit (enabled), or disables it.
    void updateAction();

public slots:
    void openParentDir();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    QAction *mShowInFolder;
};
