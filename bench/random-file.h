#pragma once
// A file of the given size filled with seeded random bytes: content no
// server has seen (nothing deduplicated) and the same in every run.
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QString>

inline bool writeRandomFile(const QString &path, qint64 size, quint32 seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QRandomGenerator rng(seed);
    QByteArray block(4 << 20, Qt::Uninitialized);
    for (qint64 left = size; left > 0; left -= block.size()) {
        rng.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        if (file.write(block.constData(), qMin<qint64>(left, block.size())) < 0)
            return false;
    }
    return true;
}
