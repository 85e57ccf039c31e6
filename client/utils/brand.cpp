#include "client/utils/brand.h"

QString getBrand()
{
    // Lower case on purpose: it names folders and settings keys, and the
    // update service tests for this exact word.
    return QStringLiteral("zelvora");
}

QString brandName()
{
    return QStringLiteral("Zelvora");
}
