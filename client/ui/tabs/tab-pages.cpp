/*
 * Builds the label pages, retry link and row tool tips that list tabs share.
 */
#include "client/ui/tabs/tab-pages.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QLabel>
#include <QToolTip>
#include <QVBoxLayout>

// Drawn in the palette's link colour, which the theme sets.
QString retryLink(const QString &word)
{
    // The "#" leads nowhere: QLabel emits linkActivated on a click, and the page's owner connects
    // that to its retry.
    return QStringLiteral("<a href=\"#\">%1</a>").arg(word);
}

QWidget *createLabelPage(const QString &labelName, QLabel **label, QWidget *parent)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    *label = new QLabel(page);
    (*label)->setObjectName(labelName);
    (*label)->setAlignment(Qt::AlignCenter);
    (*label)->setWordWrap(true);
    (*label)->setTextFormat(Qt::RichText);
    layout->addWidget(*label);
    return page;
}

QModelIndex indexUnderCursor(const QAbstractItemView *view)
{
    // indexAt expects viewport coordinates, while the cursor's position is global.
    return view->indexAt(view->viewport()->mapFromGlobal(QCursor::pos()));
}

void showRowToolTip(QAbstractItemView *view, const QModelIndex &index, const QString &text)
{
    const QString html = QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
    // The row's rectangle, in viewport coordinates, bounds the tip: it goes away once the pointer
    // leaves the row.
    QToolTip::showText(QCursor::pos(), html, view->viewport(), view->visualRect(index));
}
