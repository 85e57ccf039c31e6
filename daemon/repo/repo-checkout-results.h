#pragma once
// The checkout workers' finished jobs on their way to the collecting
// thread. The collector records a result in far less time than a worker
// takes to write a file, so woken for each one it would sleep and wake once
// per file (two futex calls and two thread switches each); it waits for a
// batch instead, and is woken at once for a result that ends the checkout.
#include <glib.h>

struct RepoCheckoutResults;

RepoCheckoutResults *repo_checkout_results_new(void);
// The results still held are the caller's to free before.
void repo_checkout_results_free(RepoCheckoutResults *q);

// Any thread. urgent: wakes the collector whatever it waits for.
void repo_checkout_results_push(RepoCheckoutResults *q, gpointer job, gboolean urgent);
// The oldest result; when none is held, waits until batch are (at least
// 1), or an urgent one, or a result has been held for a fifth of a second.
// The caller must know that one result at least will come without its
// doing anything more.
gpointer repo_checkout_results_pop(RepoCheckoutResults *q, guint batch);
// The oldest result, or NULL when none is held.
gpointer repo_checkout_results_try_pop(RepoCheckoutResults *q);
