#pragma once
// The tree of the libraries tab: category rows and library cards (painted by
// RepoItemDelegate), the library actions kept up to date for the selected
// row, the context menu built from them, tool tips, wheel stepping and the
// expanded categories. Triggered actions leave as actionRequested with the
// library of the row they were offered for; carrying them out is the job of
// the tab's action handler.
#include <QAction>
#include <QMap>
#include <QPersistentModelIndex>
#include <QSet>
#include <QTreeView>

#include "client/api/account.h"
#include "client/ui/repos/repo-action.h"
#include "client/ui/repos/repo-tree-model.h"

class DrovMenu;
class QStandardItem;
class RepoDrop;
class RepoItemDelegate;
class UserPrompts;
struct WindowServices;

class RepoTreeView : public QTreeView, public RepoTreeViewLink
{
    Q_OBJECT
public:
    // services: the account store, settings, prompts and data manager; they
    // outlive the view.
    explicit RepoTreeView(const WindowServices &services, QWidget *parent = nullptr);

    // Wizard pages pass false: a plain chooser, no menu, no double click.
    void setActionFlags(bool actionsEnabled, bool chooser);
    bool actionsEnabled() const override { return mActionsEnabled; }
    bool isCategoryExpanded(const QModelIndex &sourceIndex) const override;
    bool isRowVisible(const QModelIndex &sourceIndex) const override;
    std::optional<QList<QModelIndex>> rowsOnScreen() const override;
    void applyDefaultExpansion() override;

    void setItemDelegate(QAbstractItemDelegate *delegate);
    // The model is a proxy over the tree's model, whose reads the selected
    // row's actions follow.
    void setModel(QAbstractItemModel *model) override;
    void updateActions();
    // The menu of item, from the actions' last state; the caller executes
    // and deletes it.
    DrovMenu *createContextMenu(RepoItem *item);
    QStandardItem *getRepoItem(const QModelIndex &index) const;
    QAction *action(RepoAction id) const { return mActions.value(id); }
    RepoDrop *drop() const { return mDrop; }
    void setDropTarget(const QModelIndex &index);
    // A local file dropped on the library row at index (of the view's model).
    void dropFileOn(const QModelIndex &index, const QString &path);
    // The library the actions now work on.
    const RepoTarget &target() const { return mTarget; }
    RepoTreeModel *treeModel() const;

    const QSet<QString> &expandedCategories() const { return mExpandedCategories; }
    QPersistentModelIndex dropTargetIndex;

signals:
    void actionRequested(RepoAction action, const RepoTarget &target);

public slots:
    void loadExpandedCategries();
    void saveExpandedCategries();
    void onItemDoubleClicked(const QModelIndex &index);
    // Opens item's menu at a viewport position (the card's menu button).
    void showMenuForItem(RepoItem *item, const QPoint &viewportPos);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void createActions();
    void setIcons();
    void disableLibraryActions();
    void setTargetFromItem(RepoItem *item);
    void requestAction(RepoAction id, RepoTarget target);
    void prepareActionsFor(RepoItem *item);
    void followRowState(RepoItem *item);
    void onRowStateChanged(const QModelIndex &sourceIndex);
    void updateLocalActions(RepoItem *item);
    bool hasMetadataError(const LocalRepo &local) const;
    bool globalAutoSync() const;
    Account currentAccount() const;
    UserPrompts &prompts() const;
    QModelIndex toSource(const QModelIndex &index) const;
    QModelIndex fromSource(const QModelIndex &index) const;
    QString expandedKey() const;
    RepoItemDelegate *delegate() const;

    const WindowServices &mServices;
    bool mActionsEnabled = true;
    bool mChooser = false;
    QMap<RepoAction, QAction *> mActions;
    QSet<QString> mExpandedCategories;
    // The account (signature) the categories were read for.
    QString mExpandedSignature;
    RepoTarget mTarget;
    QPersistentModelIndex mPreviousDropTarget;
    RepoDrop *mDrop;
};
