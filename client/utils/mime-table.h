#pragma once
// The fixed extension -> media type table behind mimeTypeFromFileName.
#include <QHash>
#include <QString>

// Built once, on first use, and never changed afterwards.
const QHash<QString, QString> &mimeTypeTable();
