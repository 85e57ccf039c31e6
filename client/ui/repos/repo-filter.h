#pragma once
// The library filter typed into the libraries tab: its words must occur in
// the name in this order, in any letter case. Words are taken literally, so
// "c++" or "(" match names that contain them.
#include <QRegularExpression>
#include <QString>

QRegularExpression repoFilterExpression(const QString &text);
