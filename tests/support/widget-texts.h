#pragma once
// Every text a window shows or says of itself: its title, its labels' and
// buttons' texts, tool tips and accessible names, hidden ones too (a page
// shows them later), for tests of its wording.
#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QWidget>

#include "tests/support/sentence-case.h"

inline QStringList widgetTexts(const QWidget *root)
{
    QStringList texts{root->windowTitle()};
    QList<const QWidget *> widgets{root};
    for (const QWidget *child : root->findChildren<QWidget *>())
        widgets << child;
    for (const QWidget *widget : widgets) {
        texts << widget->toolTip() << widget->accessibleName();
        if (const auto *label = qobject_cast<const QLabel *>(widget))
            texts << label->text();
        else if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
            texts << button->text();
    }
    texts.removeAll(QString());
    return texts;
}

// What reads wrong in `root`: a "directory" where the applet says library
// (on the server) or folder (here), a title or a button not in sentence case.
inline QStringList wordingProblems(const QWidget *root)
{
    QStringList wrong;
    for (const QString &text : widgetTexts(root))
        if (text.contains(QLatin1String("director"), Qt::CaseInsensitive))
            wrong << text;
    QStringList titles{root->windowTitle()};
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
        titles << button->text();
    for (const QString &title : titles)
        if (!sentence_case::capitalisedWords(title, {QStringLiteral("Zelvora")}).isEmpty())
            wrong << title;
    return wrong;
}
