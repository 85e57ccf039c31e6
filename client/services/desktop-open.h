#pragma once
// Handing a web page or a local folder to the desktop for the user. When
// nothing there takes it (no browser, no file manager), the user is told
// what happened and what to do instead: a click never just does nothing.
// Each answers whether the desktop took the request.
#include <QString>
#include <QUrl>

class QWidget;
class UserPrompts;

// shown is the address the notice names, when it must differ from url (a
// url carrying a one-time login token).
bool openPageOrTell(const QUrl &url, QWidget *parent = nullptr, const QUrl &shown = QUrl());
bool openFolderOrTell(const QString &folder, QWidget *parent = nullptr);
// The same through the given prompts, for the back ends handed theirs.
bool openPageOrTell(const QUrl &url, UserPrompts &prompts, QWidget *parent, const QUrl &shown = QUrl());
bool openFolderOrTell(const QString &folder, UserPrompts &prompts, QWidget *parent);
