/*
 * Hands out paths that macros fix at compile time; the data folder is joined to the source path by
 * literal concatenation.
 */
#include "tests/support/build-paths.h"

const char *zelvora_test_source_dir()
{
    return ZELVORA_SOURCE_DIR;
}

const char *zelvora_test_daemon_binary()
{
    return ZELVORA_DAEMON_BINARY;
}

const char *zelvora_test_rpc_server_binary()
{
    return ZELVORA_RPC_SERVER_BINARY;
}

const char *zelvora_test_shots_dir()
{
    return ZELVORA_SHOTS_DIR;
}

const char *zelvora_test_data_dir()
{
    return ZELVORA_SOURCE_DIR "/tests/client-ui-windows/data";
}
