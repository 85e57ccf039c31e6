#pragma once
// A keyring in memory for the secret store (client/utils/secret-store.h),
// so that no test needs (or touches) a real Secret Service. The test keeps
// the FakeKeyring to look inside and to change how it behaves; the backend
// handed to the store shares it. Answers come from the event loop, as the
// real keyring's do.
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "client/utils/secret-store.h"

struct FakeKeyring {
    QHash<QString, QString> entries;
    // False: no Secret Service on the bus; every call answers NoKeyring.
    bool present = true;
    // Writes fail (a locked keyring, a refusal).
    bool refuseWrites = false;
    // Writes answer Ok but keep nothing (a keyring that loses values).
    bool dropWrites = false;
    // "read KEY", "write KEY", "remove KEY", in order.
    QStringList calls;
};

class FakeKeyringBackend : public SecretBackend
{
public:
    explicit FakeKeyringBackend(std::shared_ptr<FakeKeyring> keyring) : mKeyring(std::move(keyring)) {}

    void read(const QString &key, Done done) override
    {
        answer("read", key, done, [](FakeKeyring &k, const QString &name, QString *value) {
            const auto it = k.entries.constFind(name);
            if (it == k.entries.constEnd())
                return Status::NotFound;
            *value = *it;
            return Status::Ok;
        });
    }
    void write(const QString &key, const QString &value, Done done) override
    {
        answer("write", key, done, [value](FakeKeyring &k, const QString &name, QString *) {
            if (k.refuseWrites)
                return Status::Failed;
            if (!k.dropWrites)
                k.entries.insert(name, value);
            return Status::Ok;
        });
    }
    void remove(const QString &key, Done done) override
    {
        answer("remove", key, done, [](FakeKeyring &k, const QString &name, QString *) {
            return k.entries.remove(name) > 0 ? Status::Ok : Status::NotFound;
        });
    }

private:
    template <typename Act>
    void answer(const char *what, const QString &key, Done done, Act act)
    {
        std::shared_ptr<FakeKeyring> keyring = mKeyring;
        keyring->calls << QStringLiteral("%1 %2").arg(QLatin1String(what), key);
        QTimer::singleShot(0, [keyring, key, done, act] {
            QString value;
            const Status status = keyring->present ? act(*keyring, key, &value) : Status::NoKeyring;
            done(status, value);
        });
    }

    std::shared_ptr<FakeKeyring> mKeyring;
};

// A backend over the keyring, ready to hand to a SecretStore or the applet.
inline std::unique_ptr<SecretBackend> fakeKeyringBackend(std::shared_ptr<FakeKeyring> keyring)
{
    return std::make_unique<FakeKeyringBackend>(std::move(keyring));
}

// A backend without a Secret Service: secrets stay in the applet's files.
inline std::unique_ptr<SecretBackend> noKeyringBackend()
{
    auto keyring = std::make_shared<FakeKeyring>();
    keyring->present = false;
    return fakeKeyringBackend(keyring);
}
