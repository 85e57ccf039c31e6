#pragma once
// Paths of this build. They are compiled into one small object
// (build-paths.cpp) rather than into every test, so that the tests do not
// depend on where the clone lies and a compile in another clone serves them.

// The source tree.
const char *zelvora_test_source_dir();
// zelvora-daemon of this build.
const char *zelvora_test_daemon_binary();
// The RPC library's test server program.
const char *zelvora_test_rpc_server_binary();
// Where the tests leave pictures of windows for a person to look at.
const char *zelvora_test_shots_dir();
// The data files of the window tests.
const char *zelvora_test_data_dir();
