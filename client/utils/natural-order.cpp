#include "client/utils/natural-order.h"

namespace {

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

qsizetype digitRunEnd(const QString &s, qsizetype pos)
{
    while (pos < s.size() && isAsciiDigit(s[pos]))
        ++pos;
    return pos;
}

// Compares two digit runs by value without converting them, so runs of any
// length keep their order.
int compareNumbers(QStringView x, QStringView y)
{
    while (x.size() > 1 && x.front() == QLatin1Char('0'))
        x = x.mid(1);
    while (y.size() > 1 && y.front() == QLatin1Char('0'))
        y = y.mid(1);
    if (x.size() != y.size())
        return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    return (c > 0) - (c < 0);
}

} // namespace

// Both texts are read as sequences of items: single case-folded characters
// and whole digit runs. A digit run ranks where the digits stand among the
// characters; the texts compare item by item, a shorter prefix first. Being
// a plain lexicographic order over totally ordered items keeps it a strict
// weak ordering.
int naturalCompare(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const bool digitA = isAsciiDigit(a[i]);
        const bool digitB = isAsciiDigit(b[j]);
        if (digitA && digitB) {
            const qsizetype endA = digitRunEnd(a, i);
            const qsizetype endB = digitRunEnd(b, j);
            if (const int c = compareNumbers(QStringView(a).sliced(i, endA - i),
                                             QStringView(b).sliced(j, endB - j)))
                return c;
            i = endA;
            j = endB;
            continue;
        }
        const char16_t ca = digitA ? u'0' : a[i].toCaseFolded().unicode();
        const char16_t cb = digitB ? u'0' : b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    return (i < a.size()) - (j < b.size());
}
