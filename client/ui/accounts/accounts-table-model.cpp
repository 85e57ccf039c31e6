/*
 * Serves the account manager's list as a flat table of four columns, where the role and not the
 * column decides which text or picture is returned. Account data is read from the manager at each
 * call, while the row count is a copy taken at construction and at each onRefresh(). The view
 * reports its size through onResize(), and the width left for column 2 is read back with
 * fillerWidth().
 */
#include "client/ui/accounts/accounts-table-model.h"

#include <QPixmap>
#include <QSize>

#include "client/api/account-manager.h"
#include "client/ui/accounts/default-avatar.h"
#include "client/utils/display-texts.h"

namespace {

// Column 2 is the filler, so its 0 is not used; data() answers with mFillerWidth there. The other
// three add up to the 315 that onResize subtracts.
constexpr int kColumnWidths[] = {90, 220, 0, 5};

QString nameOf(const Account &account)
{
    return account.accountInfo.name.isEmpty() ? account.username : account.accountInfo.name;
}

QString emailOf(const Account &account)
{
    // Falls back to the username, then drops the result if the card already shows it as the name.
    // An account with neither name nor e-mail has its username as the name and an empty e-mail
    // line.
    const QString email = account.displayEmail().isEmpty() ? account.username : account.displayEmail();
    return email == nameOf(account) ? QString() : email;
}

} // namespace

const QList<Account> &AccountsTableModel::accountList() const
{
    // The function returns a reference, so the empty list for a null manager has to outlive the
    // call.
    static const QList<Account> none;
    return mAccounts ? mAccounts->accounts() : none;
}

AccountsTableModel::AccountsTableModel(AccountManager *accounts, QObject *parent)
    : QAbstractTableModel(parent), mAccounts(accounts)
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
        return QSize(width, 0);
    }
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: {
        QStringList parts = {nameOf(account), emailOf(account), account.serverUrl.host(QUrl::FullyDecoded),
                             statusText(account)};
        // Empty parts go first, or the join would leave stray commas. A logged-out account without
        // an e-mail of its own reads "name, host, Logged out".
        parts.removeAll(QString());
        return parts.join(QStringLiteral(", "));
    }
    case AccountAvatarRole:
        return QPixmap::fromImage(defaultAvatar(nameOf(account), 100))
            .scaled(50, 50, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    case AccountNameRole:
        return nameOf(account);
    case AccountEmailRole:
        return emailOf(account);
    case AccountServerRole:
        return account.serverUrl.host(QUrl::FullyDecoded);
    case AccountStatusRole:
        return statusText(account);
    case AccountBrandRole:
        return account.serverInfo.customBrand;
    case AccountLoggedInRole:
        return account.isValid();
    default:
        return QVariant();
    }
}

QString AccountsTableModel::statusText(const Account &account)
{
    const AccountInfo &info = account.accountInfo;
    if (!account.isValid())
        return tr("Logged out");
    // The log-in check comes first, so a logged-out account never shows storage figures. Without a
    // positive total only the used amount is given, and with neither the line is empty.
    if (info.totalStorage > 0)
        return tr("%1 of %2 used").arg(readableFileSize(info.usedStorage), readableFileSize(info.totalStorage));
    if (info.usedStorage > 0)
        return tr("%1 used").arg(readableFileSize(info.usedStorage));
    return QString();
}

void AccountsTableModel::onResize(const QSize &size)
{
    // 315 is 90 + 220 + 5, the widths of columns 0, 1 and 3. A viewport of 600 leaves 285 for the
    // filler.
    mFillerWidth = size.width() - 315;
}

void AccountsTableModel::onRefresh()
{
    // The count changes between the begin and end calls, so views drop their old indexes before
    // they ask for the new rows.
    beginResetModel();
    mRows = int(accountList().size());
    endResetModel();
}
