// Error texts, notifications and shutdown over RPC.
#include "rpc-functions.h"

#include "mq-mgr.h"
#include "session.h"
#include "sync-error.h"

char *drovik_rpc_sync_error_id_to_str(int error_id, GError **)
{
    if (error_id < 0 || error_id >= N_SYNC_ERROR_ID)
        return g_strdup("Unknown error");  // the client's value, not our fault
    return g_strdup(sync_error_id_to_str(error_id));
}

json_t *drovik_rpc_get_sync_notification(GError **)
{
    return drovik_mq_manager_pop(drovik->mq_mgr);
}

// Ends the main loop; main then closes the databases and exits with 0.
int drovik_rpc_shutdown(GError **)
{
    g_warning("Got an exit command. Now exiting\n");
    drovik_session_request_stop(drovik);
    return 0;
}
