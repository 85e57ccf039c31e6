#pragma once
// The session's managers: created with the session, initialised when it is
// prepared, started on the main loop once the start job is done. Later
// managers plug in here, in the order of each list.
#include "session.h"

// Process-wide set-up of the managers' libraries (the chunker's tables);
// once, before any thread runs.
void drovik_managers_global_init(void);

// -1 when a required manager could not be made (each logs its reason).
int drovik_session_create_managers(DrovikSession *session);
// Prepare step: initialises the managers; -1 when repo.db cannot be opened
// (other failures are logged only).
int drovik_session_init_managers(DrovikSession *session);
// Main loop: starts every manager; a failure ends the process.
void drovik_session_start_managers(DrovikSession *session);
// Work of the start job (pool thread): moves the stores of libraries that
// are neither known nor being cloned into the deleted store.
void drovik_session_tidy_stores(DrovikSession *session);
// Stop before exit: managers end their running work...
void drovik_session_stop_managers(DrovikSession *session);
// ...and are freed, which closes their databases.
void drovik_session_free_managers(DrovikSession *session);
