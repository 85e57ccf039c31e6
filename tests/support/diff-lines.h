#pragma once
// A diff's entries as lines, "A path" or "R old new", which a test compares
// as a set; the entries are freed.
#include "common/worktree/diff.h"

#include <set>
#include <string>

inline std::set<std::string> diff_lines(GList *results)
{
    std::set<std::string> out;
    for (GList *l = results; l; l = l->next) {
        auto *de = (DiffEntry *)l->data;
        out.insert(std::string(1, de->status) + " " + de->name +
                   (de->new_name ? std::string(" ") + de->new_name : ""));
    }
    diff_results_free(results);
    return out;
}
