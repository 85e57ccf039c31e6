#include "client/ui/file-browser/browser-toast.h"

#include <QTimer>

#include "client/widgets/popup.h"

namespace {

// Fade in 150 ms, hold 1000 ms, fade out 3500 ms, and some slack.
constexpr int kToastLifeMsec = 6000;

} // namespace

void showBrowserToast(const QString &text)
{
    auto *popup = new PopUp(nullptr);
    popup->setPopupText(text);
    popup->show();
    QTimer::singleShot(kToastLifeMsec, popup, &QObject::deleteLater);
}
