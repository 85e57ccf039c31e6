#pragma once
// The key material of a new encrypted library. The daemon makes it from
// the password, so the password itself never goes to the server; with a
// slow password hash that takes long, so the page asks for it off the GUI
// thread.
#include <QString>
#include <functional>
#include <optional>

struct LibraryKeyRequest {
    int version = 0;
    QString repoId;
    QString password;
    QString hashAlgo;
    QString hashParams;
};

struct LibraryKeys {
    QString magic;
    QString pwdHash;
    QString randomKey;
    QString salt; // versions 3 and 4 only
};

// Runs on the reading thread; none when the daemon made no keys.
using MakeLibraryKeys = std::function<std::optional<LibraryKeys>(const LibraryKeyRequest &request)>;

// Through the reading thread's connection for slow calls.
MakeLibraryKeys daemonLibraryKeys();
