#include "client/ui/accounts/accounts-table-model.h"

#include <QPixmap>
#include <QSize>

#include "client/api/account-manager.h"
#include "client/core/applet.h"
#include "client/ui/accounts/default-avatar.h"

namespace {

constexpr int kColumnWidths[] = {90, 220, 0, 5};

const QList<Account> &accountList()
{
    static const QList<Account> none;
    return gApplet && gApplet->accountManager() ? gApplet->accountManager()->accounts() : none;
}

} // namespace

AccountsTableModel::AccountsTableModel(QObject *parent) : QAbstractTableModel(parent)
{
    mRows = int(accountList().size());
}

int AccountsTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : mRows;
}

int AccountsTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant AccountsTableModel::data(const QModelIndex &index, int role) const
{
    const QList<Account> &accounts = accountList();
    // The row count is the list's at the last reset; a row past the end
    // of the list now has nothing to show.
    if (!index.isValid() || index.row() >= accounts.size())
        return QVariant();
    const Account &account = accounts.at(index.row());
    switch (role) {
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::SizeHintRole: {
        const int column = index.column();
        const int width = column == 2 ? mFillerWidth : (column >= 0 && column < 4 ? kColumnWidths[column] : 0);
        return QSize(width, kRowHeight);
    }
    case AccountAvatarRole:
        return QPixmap::fromImage(defaultAvatar(account.accountInfo.name.isEmpty() ? account.username
                                                                                    : account.accountInfo.name,
                                                100))
            .scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    case AccountNameRole:
        return account.accountInfo.name.isEmpty() ? account.username : account.accountInfo.name;
    case AccountBrandRole:
        return account.serverInfo.customBrand;
    case AccountLoggedInRole:
        return account.isValid();
    default:
        return QVariant();
    }
}

void AccountsTableModel::onResize(const QSize &size)
{
    mFillerWidth = size.width() - 315;
}

void AccountsTableModel::onRefresh()
{
    beginResetModel();
    mRows = int(accountList().size());
    endResetModel();
}
