#pragma once
// The applet writes window titles and headings in sentence case: only the
// first word and names start with a capital ("File sync errors", not
// "File Sync Errors").
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace sentence_case {

// The words after the first that start with a capital: none in a title in
// sentence case. Quoted text (a library's or a folder's name), the `names`
// and abbreviations (all capitals: "QR", "HTTPS") may.
inline QStringList capitalisedWords(const QString &title, const QStringList &names = {})
{
    QString text = title;
    text.remove(QRegularExpression(QStringLiteral("\"[^\"]*\"")));
    const QStringList words = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    QStringList found;
    for (int i = 1; i < words.size(); ++i) {
        QString word = words.at(i);
        word.remove(QRegularExpression(QStringLiteral("^\\W+|\\W+$")));
        if (word.isEmpty() || !word.at(0).isUpper() || word == word.toUpper() || names.contains(word))
            continue;
        found << word;
    }
    return found;
}

} // namespace sentence_case
