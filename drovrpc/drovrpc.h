// JSON RPC over local sockets: the whole public interface.
#pragma once

#include "drovrpc/client.h"
#include "drovrpc/codec.h"
#include "drovrpc/error.h"
#include "drovrpc/marshal.h"
#include "drovrpc/registry.h"
#include "drovrpc/server.h"
#include "drovrpc/stream-server.h"
#include "drovrpc/typed-call.h"
