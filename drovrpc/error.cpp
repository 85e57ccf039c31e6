/*
 * Interns two names as separate GError domains, so equal codes stay distinguishable.
 */
#include "drovrpc/error.h"

GQuark drovrpc_error_quark(void)
{
    return g_quark_from_static_string("drovrpc");
}

GQuark drovrpc_server_error_quark(void)
{
    return g_quark_from_static_string("drovrpc-server");
}
