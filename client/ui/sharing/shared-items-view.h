#pragma once
// The table of a folder's shares: name and permission columns, the
// permission column 300 pixels wide and the name column the rest; a click on
// the selected row's permission opens an editor that changes or removes the
// share.
#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

class SharedItemsTableModel;

class SharedItemsTableView : public QTableView
{
    Q_OBJECT
public:
    explicit SharedItemsTableView(QWidget *parent);
    void setModel(QAbstractItemModel *model) override;
    SharedItemsTableModel *sharedItemsModel() const { return mModel; }
    // Shown in the middle of the table while it has no rows.
    void setEmptyText(const QString &text);
    QString emptyText() const { return mEmptyText; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SharedItemsTableModel *mModel = nullptr;
    QString mEmptyText;
};

class SharedItemsHeadView : public QHeaderView
{
    Q_OBJECT
public:
    explicit SharedItemsHeadView(QWidget *parent);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};

class SharedItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SharedItemDelegate(QObject *parent);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private slots:
    void oncurrentIndexChanged();
};

// Builds the table in a dialog as both share dialogs do: view, model and
// delegate with the dialog as parent; edits start on a click on the
// selected row. The empty table says that nobody shares the folder yet.
SharedItemsTableView *createSharedItemsTable(QWidget *dialog, SharedItemsTableModel *model);
