#pragma once
// What the shared-items table asks of the dialog that owns it: whether one
// of its share, update or remove requests still runs, and a warning over it.
#include <QString>

class ShareOperationOwner
{
public:
    virtual ~ShareOperationOwner() = default;
    virtual bool isInProgress() const = 0;
    virtual void showWarning(const QString &text) = 0;
};
