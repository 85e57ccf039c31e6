// Records of running work: DrovikTask (a transfer) and DrovikCloneTask.
#pragma once

#include "lib/record.h"

// Each row gives P the pass-through arguments a and b, a C identifier, the property's string name
// and a type tag. The rows are written once and used both by the declaring macro below and by the
// defining macro in lib/task.cpp, so a change to a row reaches both together. Identifiers take
// underscores where the strings take hyphens, as in block_total and "block-total".
#define DROVIK_TASK_PROPS(P, a, b)                                                                 \
    P(a, b, ttype, "ttype", STRING)                                                                \
    P(a, b, repo_id, "repo-id", STRING)                                                            \
    P(a, b, state, "state", STRING)                                                                \
    P(a, b, rt_state, "rt-state", STRING)                                                          \
    P(a, b, block_total, "block-total", INT64)                                                     \
    P(a, b, block_done, "block-done", INT64)                                                       \
    P(a, b, fs_objects_total, "fs-objects-total", INT)                                             \
    P(a, b, fs_objects_done, "fs-objects-done", INT)                                               \
    P(a, b, rate, "rate", INT)
// The list is passed by its bare name, which the preprocessor leaves unexpanded until P, a and b
// are supplied.
DROVIK_DECLARE_PLAIN_RECORD(drovik_task, DrovikTask, DROVIK_TASK_PROPS)

#define DROVIK_CLONE_TASK_PROPS(P, a, b)                                                           \
    P(a, b, state, "state", STRING)                                                                \
    P(a, b, error, "error", INT)                                                                   \
    P(a, b, repo_id, "repo-id", STRING)                                                            \
    P(a, b, repo_name, "repo-name", STRING)                                                        \
    P(a, b, worktree, "worktree", STRING)
DROVIK_DECLARE_PLAIN_RECORD(drovik_clone_task, DrovikCloneTask, DROVIK_CLONE_TASK_PROPS)

#define DROVIK_TYPE_TASK (drovik_task_get_type())
#define DROVIK_TYPE_CLONE_TASK (drovik_clone_task_get_type())
