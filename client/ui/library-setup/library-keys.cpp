/*
 * Wraps one daemon call in a callable that turns its status code into an optional: 0 yields the
 * filled keys, any other code none.
 */
#include "client/ui/library-setup/library-keys.h"

#include "client/daemon-link/rpc-client.h"
#include "client/services/daemon-query.h"

MakeLibraryKeys daemonLibraryKeys()
{
    return [](const LibraryKeyRequest &request) -> std::optional<LibraryKeys> {
        LibraryKeys keys;
        const bool made = DaemonQuery::withSlowCallClient([&](DrovikRpcClient &rpc) {
            return rpc.generateMagicAndRandomKey(request.version, request.repoId, request.password,
                                                 request.hashAlgo, request.hashParams, &keys.magic,
                                                 &keys.pwdHash, &keys.randomKey, &keys.salt)
                   == 0;
        });
        // All four strings come from one call, so a failure drops the struct whole.
        if (!made)
            return std::nullopt;
        return keys;
    };
}
