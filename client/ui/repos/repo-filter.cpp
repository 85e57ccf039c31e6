/*
 * Builds a regular expression from the typed words, escaped before joining: "my c++" becomes
 * my.*c\+\+, and blank text matches every name.
 */
#include "client/ui/repos/repo-filter.h"

#include <QStringList>

QRegularExpression repoFilterExpression(const QString &text)
{
    QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString &word : words)
        word = QRegularExpression::escape(word);
    return QRegularExpression(words.join(QLatin1String(".*")),
                              QRegularExpression::CaseInsensitiveOption);
}
