// Every declared RPC function (lib/rpc-contract.h), in the order of the declarations:
// each is registered with its handler, or left out while it has none.
#include "rpc-service.h"

#include <type_traits>

#include "rpc-functions.h"

namespace {

template <const auto *Function> int serve(void)
{
    return drovrpc_serve(*Function, DrovikRpcHandler<Function>::fn);
}

template <const auto *Function> constexpr DrovikRpcEntry entry()
{
    if constexpr (std::is_null_pointer_v<decltype(DrovikRpcHandler<Function>::fn)>)
        return {Function->name, Function->service, NULL};
    else
        return {Function->name, Function->service, serve<Function>};
}

#define DROVIK_RPC_ENTRY(id, ...) entry<&drovik_rpc::id>(),
const DrovikRpcEntry rpc_table[] = {DROVIK_RPC_FUNCTIONS(DROVIK_RPC_ENTRY)};
#undef DROVIK_RPC_ENTRY

}  // namespace

const DrovikRpcEntry *drovik_rpc_table(int *n_entries)
{
    *n_entries = G_N_ELEMENTS(rpc_table);
    return rpc_table;
}
