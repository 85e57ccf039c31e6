#pragma once
// A short message of the browser window (copied, cut, moved) as a toast
// over the primary screen; it frees itself once it has faded out.
#include <QString>

void showBrowserToast(const QString &text);
