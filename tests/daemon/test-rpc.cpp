// The RPC function table and the argument checks shared by RPC functions.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "rpc-errors.h"
#include "rpc-service.h"

// The list of live functions at the end counts from 1, while the other checks count from 0.
// Position 41 there is table[40], the entry just before drovik_diff at table[41].
TEST(RpcTable, AllFunctionsInOrderOnTheirServices)
{
    int n = 0;
    const DrovikRpcEntry *table = drovik_rpc_table(&n);
    // Must stop the test on a mismatch, because the fixed indexes below reach up to 43 and would
    // read past a shorter table.
    ASSERT_EQ(n, 44);
    EXPECT_STREQ(table[0].name, "drovik_sync_error_id_to_str");
    EXPECT_STREQ(table[20].name, "gen_default_worktree");
    EXPECT_STREQ(table[41].name, "drovik_diff");
    EXPECT_STREQ(table[42].name, "drovik_remove_clone_task");
    EXPECT_STREQ(table[43].name, "drovik_del_repo_file_sync_errors");
    std::set<std::string> names;
    for (int i = 0; i < n; i++) {
        // insert() returns false in second when the name is already in the set, so a name
        // registered twice is reported by its text.
        EXPECT_TRUE(names.insert(table[i].name).second) << table[i].name;
        EXPECT_STREQ(table[i].service, i == 41 ? DROVIK_THREADED_RPC_SERVICE
                                                : DROVIK_RPC_SERVICE);
    }
    // What the GUI client needs from a freshly started daemon is live.
    for (int live : {1, 3, 4, 5, 6, 7, 8, 12, 13, 40, 41})
        EXPECT_NE(table[live - 1].register_fn, nullptr) << table[live - 1].name;
}

TEST(RpcErrors, LibraryIdsMustParseAsUuids)
{
    struct Case { const char *id; bool valid; };
    const Case cases[] = {
        {"0b5c7e1e-8f2a-4a57-9d3c-2f1e6a7b8c9d", true},
        {"0b5c7e1e-8f2a-4a57-9d3c-2f1e6a7b8c9", false},    // 35 characters
        {"0b5c7e1e-8f2a-4a57-9d3c-2f1e6a7b8c9z", false},   // 36, not hex
        {"0b5c7e1e08f2a04a5709d3c02f1e6a7b8c9d", false},   // 36, no dashes
        {"../../../../etc/passwd-xxxxxxxxxxxxxx", false},
        {"", false},
        {NULL, false},
    };
    for (const Case &c : cases) {
        GError *error = NULL;
        // The id is also the failure text, and streaming a NULL char pointer is not allowed, hence
        // the substitute word.
        EXPECT_EQ(drovik_rpc_check_repo_id(c.id, &error), c.valid) << (c.id ? c.id : "NULL");
        if (!c.valid) {
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->domain, DROVIK_DOMAIN);
            EXPECT_EQ(error->code, DROVIK_ERR_BAD_ARGS);
            EXPECT_STREQ(error->message, "Invalid repo id");
        }
        // Does nothing while error is still NULL, so valid and invalid ids share this path.
        g_clear_error(&error);
    }
}
