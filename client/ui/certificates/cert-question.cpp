#include "client/ui/certificates/cert-question.h"

#include <QCoreApplication>

#include "client/core/applet.h"
#include "client/ui/certificates/ssl-confirm-dialog.h"
#include "client/ui/main-window/main-window.h"
#include "client/utils/cert-helpers.h"

void askCertificateTrust(const CertQuestion &question, std::function<void(CertAnswer)> answer)
{
    if (!gApplet) {
        answer(CertAnswer::Reject);
        return;
    }
    if (question.previous.isNull()) {
        const bool yes = gApplet->detailedYesOrNoBox(
            QCoreApplication::translate("DrovikApiClient",
                                        "<b>Warning:</b> The ssl certificate of this server is not trusted, proceed "
                                        "anyway?"),
            question.errors + QLatin1Char('\n') + dumpCertificate(question.presented), nullptr, false);
        answer(yes ? CertAnswer::AcceptAndRemember : CertAnswer::Reject);
        return;
    }
    SslConfirmDialog dialog(question.url, question.presented, question.previous, gApplet->mainWindow());
    if (dialog.exec() != QDialog::Accepted) {
        answer(CertAnswer::Reject);
        return;
    }
    answer(dialog.rememberChoice() ? CertAnswer::AcceptAndRemember : CertAnswer::AcceptForSession);
}
