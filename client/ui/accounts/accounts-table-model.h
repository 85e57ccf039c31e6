#pragma once
// The stored accounts as rows (current account first), for the accounts
// tab's cards. Read-only; reset whenever the account list changes, so rows
// never outlive their accounts.
#include <QAbstractTableModel>

class AccountsTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum {
        AccountAvatarRole = Qt::UserRole + 1,
        AccountNameRole,
        AccountBrandRole,
        AccountLoggedInRole,
    };
    static constexpr int kRowHeight = 140;

    explicit AccountsTableModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    int fillerWidth() const { return mFillerWidth; }
    void onResize(const QSize &size);

public slots:
    void onRefresh();

private:
    int mFillerWidth = 0;
    int mRows = 0;
};
