// Functions served by the test server (and by in-process servers in tests):
// service "test-rpcserver" for every result kind, and a tiny stand-in of the
// daemon's "drovik-rpcserver" for the client wrappers.
#pragma once

#define TEST_SERVICE "test-rpcserver"
#define TEST_DAEMON_SERVICE "drovik-rpcserver"
// Id of the record that test_get_record returns.
#define TEST_REPO_ID "0b3c24a1-5d2e-4f7a-9c11-22f0e6a8d901"

void test_functions_register(void);
