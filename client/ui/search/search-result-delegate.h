#pragma once
// Draws one search hit as a card: its icon, its name, where it lies (library
// and folder) and its size and time. The placeholder row stays blank.
#include <QStyledItemDelegate>

#include "client/api/requests-search.h"

class SearchResultItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit SearchResultItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // "Library/folder" of the hit ("Docs/a/b" for /a/b/report.txt, "Docs"
    // for a top-level item, "Docs/a" for the folder /a/b/).
    static QString locationText(const FileSearchResult &result);
};
