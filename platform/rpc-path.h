// Where the local RPC sockets live. Stands in for the named pipes
// "\\.\pipe\<prefix><user>": one socket per prefix and user, inside a private
// runtime directory so that only the owner can reach it.
#pragma once

#include <glib.h>

// Socket name prefixes: daemon RPC, applet RPC, shell-extension channel.
#define ZELVORA_PIPE_DAEMON "drovik_"
#define ZELVORA_PIPE_APPLET "drovik_client_"
#define ZELVORA_PIPE_SHELL_EXT "drovik_ext_pipe_"

// Creates `path` (with parents) as a 0700 directory, or checks an existing
// one: it must be a real directory owned by us; group/world bits are removed.
int zelvora_ensure_private_dir(const char *path, GError **error);

// $ZELVORA_RUNTIME_DIR, else $XDG_RUNTIME_DIR/zelvora, else /tmp/zelvora-<uid>;
// made private with zelvora_ensure_private_dir. Newly allocated, or NULL.
char *zelvora_runtime_dir(GError **error = nullptr);

// `prefix` followed by the URL-safe Base64 of the user name (standard Base64
// may contain "/", which cannot be part of a file name).
char *zelvora_pipe_name(const char *prefix);

// <runtime dir>/<pipe name>; NULL (logged) when the runtime dir is unusable.
char *zelvora_pipe_path(const char *prefix, GError **error = nullptr);
