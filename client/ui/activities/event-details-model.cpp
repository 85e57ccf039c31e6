/*
 * Turns a commit's lists of paths into one flat list of rows. setCommitDetails() makes an item per
 * path and tags it with its kind; colour, mark and whether the item can be opened are then looked
 * up in one table by that kind. The view and its delegate reach the items through fileItem(), and
 * the delegate gets the coloured mark from typeIcon().
 */
#include "client/ui/activities/event-details-model.h"

#include <QVariantMap>

#include "client/utils/file-types.h"
#include "client/utils/style/icon-font.h"
#include "client/utils/style/theme.h"

namespace {

// What depends on the kind alone. The table below is indexed directly by ItemType with no range
// check, so a new kind needs its entry at the same position as its enum value.
struct Kind {
    ColorRole colour;
    int glyph;
    bool exists;
};

// By ItemType: added, deleted, modified and renamed files, added and
// deleted folders. Theme colours that read as text on the list in either
// theme (the brand green and a yellow did not on white); the marks tell a
// modified file from a renamed one.
const Kind kKinds[] = {
    {AccentTextColor, 0xF067, true},          {DetailNotDisplayableColor, 0xF068, false},
    {PrimaryForegroundColor, 0xF040, true},   {SecondaryForegroundColor, 0xF061, true},
    {AccentTextColor, 0xF067, true},          {DetailNotDisplayableColor, 0xF068, false},
};

} // namespace

EventDetailsFileItem::EventDetailsFileItem(const QString &path, ItemType type, const QString &oldPath)
    : mPath(path), mType(type), mOldPath(oldPath)
{
    setEditable(false);
}

QColor EventDetailsFileItem::typeColor() const
{
    return themeColor(kKinds[mType].colour);
}

bool EventDetailsFileItem::exists() const
{
    return kKinds[mType].exists;
}

// A rename from a.txt to b.txt reads "a.txt -> b.txt". The delegate paints this text, while the
// display and tool tip roles in data() give only the new path.
QString EventDetailsFileItem::displayText() const
{
    if (mType == FILE_RENAMED)
        return mOldPath + QStringLiteral(" -> ") + mPath;
    return mPath;
}

QVariant EventDetailsFileItem::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return mPath;
    case Qt::DecorationRole:
        return QIcon(mType == DIR_ADDED || mType == DIR_DELETED ? folderIconPath() : fileIconPath(mPath));
    default:
        return QVariant();
    }
}

EventDetailsListModel::EventDetailsListModel(const DrovEvent &event, const IconFont *marks, QObject *parent)
    : QStandardItemModel(parent), mEvent(event), mMarks(marks)
{
}

// Replaces all rows. The old items are destroyed with their rows, so pointers taken from
// fileItem() must not be kept across this call; persistent indexes to those rows turn invalid.
void EventDetailsListModel::setCommitDetails(const CommitDetails &details)
{
    removeRows(0, rowCount());
    mDetails = details;
    const QPair<const QStringList *, EventDetailsFileItem::ItemType> lists[] = {
        {&details.added_files, EventDetailsFileItem::FILE_ADDED},
        {&details.deleted_files, EventDetailsFileItem::FILE_DELETED},
        {&details.modified_files, EventDetailsFileItem::FILE_MODIFIED},
        {&details.added_dirs, EventDetailsFileItem::DIR_ADDED},
        {&details.deleted_dirs, EventDetailsFileItem::DIR_DELETED},
    };
    for (const auto &list : lists)
        for (const QString &path : *list.first)
            appendRow(new EventDetailsFileItem(path, list.second));
    // Each pair holds the old path first and the new one second. The new path becomes the item's
    // path, the one used for opening it.
    for (const auto &renamed : details.renamed_files)
        appendRow(new EventDetailsFileItem(renamed.second, EventDetailsFileItem::FILE_RENAMED, renamed.first));
}

// An index of another model is refused, because its row number would pick an unrelated item here.
// The cast relies on each row being made by setCommitDetails().
EventDetailsFileItem *EventDetailsListModel::fileItem(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<EventDetailsFileItem *>(item(index.row(), 0));
}

QIcon EventDetailsListModel::typeIcon(const EventDetailsFileItem &item) const
{
    if (!mMarks || !mMarks->isLoaded())
        return QIcon();
    // The same colour is given for each icon state, so the mark keeps the colour of its kind
    // whether the row is selected, active or disabled.
    const QString colour = item.typeColor().name();
    const QVariantMap options{{QStringLiteral("color"), colour},
                              {QStringLiteral("color-disabled"), colour},
                              {QStringLiteral("color-active"), colour},
                              {QStringLiteral("color-selected"), colour}};
    return mMarks->icon(kKinds[item.itemType()].glyph, options);
}
