/*
 * Hands the two property lists of the header to the macro that defines their records.
 */
#include "lib/task.h"

DROVIK_DEFINE_RECORD(drovik_task, DrovikTask, DROVIK_TASK_PROPS, "lib/task")
DROVIK_DEFINE_RECORD(drovik_clone_task, DrovikCloneTask, DROVIK_CLONE_TASK_PROPS, "lib/task")
