#pragma once
// The rows of a commit's details: every file and folder the commit added,
// deleted, modified or renamed, in that order of kinds (renames last), each
// in the colour and with the mark of its kind.
#include <QColor>
#include <QIcon>
#include <QStandardItem>
#include <QStandardItemModel>

#include "client/api/activity-records.h"

class IconFont;

class EventDetailsFileItem : public QStandardItem
{
public:
    enum ItemType { FILE_ADDED = 0, FILE_DELETED, FILE_MODIFIED, FILE_RENAMED, DIR_ADDED, DIR_DELETED };

    EventDetailsFileItem(const QString &path, ItemType type, const QString &oldPath = QString());

    const QString &path() const { return mPath; }
    int itemType() const { return mType; }
    // Set for a renamed file only.
    const QString &oldPath() const { return mOldPath; }
    // The colour of the kind in the theme in use.
    QColor typeColor() const;
    // The item is still there after the commit, so it can be opened.
    bool exists() const;
    // The text the row shows: the path, or "old -> new" for a rename.
    QString displayText() const;

    QVariant data(int role = Qt::UserRole + 1) const override;

private:
    QString mPath;
    int mType;
    QString mOldPath;
};

class EventDetailsListModel : public QStandardItemModel
{
    Q_OBJECT
public:
    // The marks are drawn from `marks`; without a loaded font the rows
    // have none.
    explicit EventDetailsListModel(const DrovEvent &event, const IconFont *marks = nullptr,
                                   QObject *parent = nullptr);

    void setCommitDetails(const CommitDetails &details);
    const CommitDetails &commitDetails() const { return mDetails; }
    // The item of the row, or null.
    EventDetailsFileItem *fileItem(const QModelIndex &index) const;
    // The item's kind mark (plus, minus, pencil, arrow) in its colour.
    QIcon typeIcon(const EventDetailsFileItem &item) const;

private:
    DrovEvent mEvent;
    const IconFont *mMarks;
    CommitDetails mDetails;
};
