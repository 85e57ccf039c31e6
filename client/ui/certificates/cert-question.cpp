/*
 * Puts a certificate question to the user and passes the result to the callback, which is called
 * exactly once on each path, before the function returns. Without prompts the answer is Reject. A
 * server with no previous certificate gets a yes or no question; one with a previous certificate
 * gets the dialog that shows both.
 */
#include "client/ui/certificates/cert-question.h"

#include <QCoreApplication>

#include "client/ui/certificates/ssl-confirm-dialog.h"
#include "client/ui/main-window/main-window.h"
#include "client/ui/window-prompts.h"
#include "client/ui/window-services.h"
#include "client/utils/cert-helpers.h"

void askCertificateTrust(const WindowServices &services, const CertQuestion &question,
                         std::function<void(CertAnswer)> answer)
{
    if (!services.prompts) {
        answer(CertAnswer::Reject);
        return;
    }
    if (question.previous.isNull()) {
        const bool yes = services.prompts->detailedYesOrNo(
            QCoreApplication::translate("DrovikApiClient",
                                        "<b>Warning:</b> The ssl certificate of this server is not trusted, proceed "
                                        "anyway?"),
            question.errors + QLatin1Char('\n') + dumpCertificate(question.presented), nullptr, false);
        // This question knows no session-only answer: a yes is always remembered. Only the dialog
        // below can lead to AcceptForSession.
        answer(yes ? CertAnswer::AcceptAndRemember : CertAnswer::Reject);
        return;
    }
    SslConfirmDialog dialog(question.url, question.presented, question.previous, services.window());
    if (dialog.exec() != QDialog::Accepted) {
        answer(CertAnswer::Reject);
        return;
    }
    answer(dialog.rememberChoice() ? CertAnswer::AcceptAndRemember : CertAnswer::AcceptForSession);
}
