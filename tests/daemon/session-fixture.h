/*
 * Gives a test three temporary folders and a session over them; each open_session needs a
 * close_session before the next.
 */
#pragma once
// A session on temporary folders, set as the process-wide session.
#include <gtest/gtest.h>

#include "session.h"
#include "tmp-dir.h"

struct SessionFixture : ::testing::Test {
    // Declared first, because the members below are initialized from it in order.
    TmpDir dir;
    std::string data = dir.sub("data");
    std::string worktree = dir.sub("worktree");
    std::string config = dir.sub("config");

    DrovikSession *open_session()
    {
        DrovikSession *s = drovik_session_new(data.c_str(), worktree.c_str(),
                                              config.c_str());
        drovik = s;
        return s;
    }
    void close_session(DrovikSession *s)
    {
        drovik_session_close(s);
        g_object_unref(s);
        drovik = NULL;
    }
};
