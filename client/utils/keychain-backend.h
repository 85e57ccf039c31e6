#pragma once
// The desktop's keyring (the Secret Service, through QtKeychain) as a
// secret backend. Every call is one QtKeychain job; jobs run one after the
// other in the order they were started, and answer from the event loop.
#include "client/utils/secret-store.h"

class KeychainBackend : public SecretBackend
{
public:
    // service: the name the keyring shows the entries under.
    explicit KeychainBackend(const QString &service);

    void read(const QString &key, Done done) override;
    void write(const QString &key, const QString &value, Done done) override;
    void remove(const QString &key, Done done) override;

private:
    QString mService;
};
