#pragma once
// Asks the user whether to trust a server certificate the system does not
// trust, one question per server at a time however many requests met it,
// and remembers the answer: in the certificate store when the user accepted
// a new certificate, for this run only when a changed one was let through.
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>
#include <functional>

#include "client/api/api-hooks.h"

class CertsManager;

struct CertQuestion {
    QUrl url;
    QSslCertificate presented;
    // The certificate stored for the server; null on first contact.
    QSslCertificate previous;
    QString errors;
};

enum class CertAnswer { Reject, AcceptForSession, AcceptAndRemember };

class CertTrustPrompt : public QObject, public CertTrustQuestion
{
    Q_OBJECT
public:
    // Shows the question and calls answer once, now or later.
    using Asker = std::function<void(const CertQuestion &question, std::function<void(CertAnswer)> answer)>;

    static CertTrustPrompt *instance();

    // Accepted certificates are kept in this store (none: for this run
    // only). Set before requests run on other threads.
    void setStore(CertsManager *store) { mStore = store; }

    // Replaces the user prompts' questions (the applet's certificate
    // dialog, tests); an empty asker restores them.
    void setAsker(Asker asker);

    // The certificate is the stored one for the URL's server, or was let
    // through for it in this run. Safe from any thread.
    bool isTrusted(const QUrl &url, const QSslCertificate &cert) const override;

    // Asks about the certificate (or joins the question already open for the
    // server) and calls done with the answer, unless context is gone by then.
    void ask(const QUrl &url, const QSslCertificate &cert, const QString &errors, QObject *context,
             std::function<void(bool accepted)> done) override;

private:
    struct Waiter {
        QPointer<QObject> context;
        std::function<void(bool)> done;
    };
    struct Pending {
        CertQuestion question;
        QList<Waiter> waiters;
    };

    CertTrustPrompt() = default;
    void run(const QString &key);
    void finish(const QString &key, CertAnswer answer);
    static void askThroughPrompts(const CertQuestion &question, std::function<void(CertAnswer)> answer);

    Asker mAsker;
    CertsManager *mStore = nullptr;
    QHash<QString, Pending> mPending;
    mutable QMutex mSessionMutex;
    QHash<QString, QSslCertificate> mSession;
};
