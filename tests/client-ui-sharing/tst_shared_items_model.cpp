// The shared-items model: which list and header each share type shows,
// optimistic edits and their undo on failure, removal through the editor's
// choice, refusals while the owner's request runs, and the lookups.
#include <QSignalSpy>
#include <QTest>

#include "client/ui/sharing/share-operation-owner.h"
#include "client/ui/sharing/shared-items-model.h"
#include "tests/support/qt-test-main.h"

namespace {

// Stands in for the dialog that owns the model. The model asks isInProgress() before it takes an
// edit and reports a refusal through showWarning(), so a test sets the one and reads the other.
class FakeOwner : public QObject, public ShareOperationOwner
{
public:
    bool busy = false;
    QStringList warnings;
    bool isInProgress() const override { return busy; }
    void showWarning(const QString &text) override { warnings << text; }
};

// The e-mail identifies the user. The contact address may be left out, and then the tooltip shows
// the e-mail instead.
UserShareInfo userShare(const QString &email, const QString &name, SharePermission permission,
                        const QString &contact = QString())
{
    UserShareInfo share;
    share.user.email = email;
    share.user.name = name;
    share.user.contact_email = contact;
    share.permission = permission;
    return share;
}

// Without an owner the group's tooltip is empty.
GroupShareInfo groupShare(int id, const QString &name, SharePermission permission, const QString &owner = {})
{
    GroupShareInfo share;
    share.group.id = id;
    share.group.name = name;
    share.group.owner = owner;
    share.permission = permission;
    return share;
}

// Reads through the model's public interface, so it returns what a view would show for whichever
// list, users or groups, is current.
QStringList column(const QAbstractItemModel &model, int col, int role = Qt::DisplayRole)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, col).data(role).toString();
    return out;
}

class TestSharedItemsModel : public QObject
{
    Q_OBJECT
private:
    FakeOwner owner;
    SharedItemsTableModel *model = nullptr;

private slots:
    // Runs before each test function and each data row. The model is new each time, but the owner
    // is a member that lives on, so its flag and its warnings are reset.
    void init()
    {
        owner.busy = false;
        owner.warnings.clear();
        // With false the model starts on the list of users, as the "User" header in the first test
        // shows.
        model = new SharedItemsTableModel(false, &owner);
        // Two groups of one name stay apart: they are told by id.
        model->setShareInfo({groupShare(7, "Team", READ_WRITE, "carol@x"), groupShare(9, "Team", READ_ONLY)},
                            {userShare("bob@x", "Bob", READ_WRITE, "bob@work"), userShare("dan@x", "Dan", READ_ONLY)});
    }
    void cleanup() { delete model; }

    void shareTypePicksListAndTexts()
    {
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("User"));
        QCOMPARE(column(*model, 0), (QStringList{"Bob", "Dan"}));
        QCOMPARE(column(*model, 1), (QStringList{"Read Write", "Read Only"}));
        // Bob's contact address wins over his e-mail bob@x, while Dan has none and shows dan@x.
        QCOMPARE(column(*model, 0, Qt::ToolTipRole), (QStringList{"bob@work", "dan@x"}));
        model->setGroupShare(1);
        QCOMPARE(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString("Group"));
        QCOMPARE(column(*model, 0), (QStringList{"Team", "Team"}));
        QCOMPARE(column(*model, 0, Qt::ToolTipRole), (QStringList{"Created by carol@x", ""}));
        // Only the permission column takes edits. The name cell beside it stays read-only.
        QVERIFY(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
        QVERIFY(!(model->flags(model->index(0, 0)) & Qt::ItemIsEditable));
        // Row 5 is past the end, so index() returns an invalid index, and its data must be an
        // empty QVariant rather than some other row's text.
        QVERIFY(!model->index(5, 0).data().isValid());
    }

    // A change shows at once, is sent through the signal, and a failure
    // brings the rows back as they were.
    void editsAndTheirUndo_data()
    {
        // Type 0 is users and 1 is groups. Choice 1 sets read-only and choice 2 removes the row.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("permissionsAfter");
        QTest::addColumn<int>("updates");
        QTest::addColumn<int>("removals");
        QTest::newRow("user to read-only") << 0 << 0 << 1 << QStringList{"Read Only", "Read Only"} << 1 << 0;
        // Dan is read-only already, so choosing read-only again is accepted but must not send a
        // request.
        QTest::newRow("user same permission") << 0 << 1 << 1 << QStringList{"Read Write", "Read Only"} << 0 << 0;
        QTest::newRow("user removed") << 0 << 0 << 2 << QStringList{"Read Only"} << 0 << 1;
        // Row 1 is the group with id 9. Once it is gone "Read Write" of group 7 is left, and the
        // removal signal must carry 9, as the name "Team" would fit both groups.
        QTest::newRow("second group removed") << 1 << 1 << 2 << QStringList{"Read Write"} << 0 << 1;
        QTest::newRow("group to read-only") << 1 << 0 << 1 << QStringList{"Read Only", "Read Only"} << 1 << 0;
    }
    void editsAndTheirUndo()
    {
        QFETCH(int, type);
        QFETCH(int, row);
        QFETCH(int, choice);
        QFETCH(QStringList, permissionsAfter);
        QFETCH(int, updates);
        QFETCH(int, removals);
        model->setGroupShare(type);
        // The list not under test is left empty, so an edit that reached for the wrong one would
        // find no row there.
        model->setShareInfo(type ? QList<GroupShareInfo>{groupShare(7, "Team", READ_WRITE), groupShare(9, "Team", READ_ONLY)}
                                 : QList<GroupShareInfo>{},
                            type ? QList<UserShareInfo>{}
                                 : QList<UserShareInfo>{userShare("bob@x", "Bob", READ_WRITE),
                                                        userShare("dan@x", "Dan", READ_ONLY)});
        const QStringList before = column(*model, 1);
        // The signals for users and groups share one name and differ in their first argument, so
        // qOverload picks the one to watch. The spies must exist before setData(), as they record
        // only what is sent after they connect.
        QSignalSpy groupUpdates(model, qOverload<int, SharePermission>(&SharedItemsTableModel::updateShareItem));
        QSignalSpy userUpdates(model,
                               qOverload<const DrovikUser &, SharePermission>(&SharedItemsTableModel::updateShareItem));
        QSignalSpy groupRemovals(model, qOverload<int, SharePermission>(&SharedItemsTableModel::removeShareItem));
        QSignalSpy userRemovals(model,
                                qOverload<const DrovikUser &, SharePermission>(&SharedItemsTableModel::removeShareItem));
        QVERIFY(model->setData(model->index(row, 1), choice, Qt::EditRole));
        QCOMPARE(column(*model, 1), permissionsAfter);
        // Adding the two spies gives the number of requests whichever kind was sent. A removal
        // must not be announced as an update as well.
        QCOMPARE(groupUpdates.size() + userUpdates.size(), updates);
        QCOMPARE(groupRemovals.size() + userRemovals.size(), removals);
        if (type == 1 && removals)
            QCOMPARE(groupRemovals.first().first().toInt(), 9); // the id, not the shared name
        // The signal carries the permission the row had before the removal.
        if (type == 0 && removals)
            QCOMPARE(userRemovals.first().at(1).value<SharePermission>(), READ_WRITE);
        // This is the undo. For a removal it must put the row back in its old place, and where
        // nothing was changed it must leave the rows alone.
        model->shareOperationFailed(0);
        QCOMPARE(column(*model, 1), before);
    }

    void editsRefusedWhileOwnerBusy()
    {
        owner.busy = true;
        QSignalSpy updates(model, qOverload<const DrovikUser &, SharePermission>(&SharedItemsTableModel::updateShareItem));
        // A refused edit returns false, leaves the rows as they were and sends no signal, so there
        // is nothing to undo afterwards.
        QVERIFY(!model->setData(model->index(0, 1), 1, Qt::EditRole));
        QCOMPARE(owner.warnings, QStringList{"The previous operation is still in progres"});
        QCOMPARE(column(*model, 1), (QStringList{"Read Write", "Read Only"}));
        QVERIFY(updates.isEmpty());
    }

    void addOrUpdateAndLookups()
    {
        // Same e-mail under another name: the row's permission changes only.
        model->addOrUpdateUserShare(userShare("bob@x", "Robert", READ_ONLY));
        QCOMPARE(column(*model, 0), (QStringList{"Bob", "Dan"}));
        // The lookup passes an empty name and still finds Bob, so the e-mail alone decides the
        // match.
        QCOMPARE(model->getUserShare(userShare("bob@x", "", READ_WRITE).user).permission, READ_ONLY);
        // An e-mail not in the list yet is added at the end, after Bob and Dan, which makes it row
        // 2.
        model->addOrUpdateUserShare(userShare("eve@x", "Eve", READ_WRITE));
        QCOMPARE(model->indexOfUserShare(userShare("eve@x", "", READ_WRITE).user).row(), 2);
        // For a user who is not listed the result is the first row and not an invalid index.
        QCOMPARE(model->indexOfUserShare(userShare("nobody@x", "", READ_WRITE).user).row(), 0);
        // The failure takes the added row out again, from three rows back to two.
        model->shareOperationFailed(0);
        QCOMPARE(model->rowCount(), 2);

        model->setGroupShare(1);
        QVERIFY(model->hasGroupShare(9));
        QVERIFY(!model->hasGroupShare(8));
        QCOMPARE(model->getGroupShare(9).permission, READ_ONLY);
        QCOMPARE(model->indexOfGroupShare(9).row(), 1);
        // With no groups left there is no row to fall back on, so the index is invalid.
        model->setShareInfo({}, {});
        QVERIFY(!model->indexOfGroupShare(9).isValid());
    }
};

} // namespace

ZELVORA_TEST_MAIN(TestSharedItemsModel)
#include "tst_shared_items_model.moc"
