#pragma once
// Pieces the list tabs share: the page of one centred label (failure with
// its retry link, or an empty list), and the full text of a list row as
// its tool tip.
#include <QString>

class QAbstractItemView;
class QLabel;
class QModelIndex;
class QWidget;

// The retry link of the failure pages, with the given (translated) word.
QString retryLink(const QString &word);

// A page holding one label centred both ways, with the object name given;
// the label comes back through label.
QWidget *createLabelPage(const QString &labelName, QLabel **label, QWidget *parent = nullptr);

// The index under the mouse pointer in the view's viewport.
QModelIndex indexUnderCursor(const QAbstractItemView *view);

// Shows text, a server's plain text, as the tool tip of the row at index
// while the pointer stays on it; line breaks and runs of spaces show as they
// are, markup does not.
void showRowToolTip(QAbstractItemView *view, const QModelIndex &index, const QString &text);
