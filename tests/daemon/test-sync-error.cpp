/*
 * Checks the lookups from a sync error id to its text and to its level, the scope the error
 * applies to. The two are independent calls on the same id, and ids outside the table, such as -1
 * and 41, must give a text too, with -1 as their level.
 */
#include <gtest/gtest.h>

#include "sync-error.h"

TEST(SyncError, TextsAndLevels)
{
    struct Case { int id; const char *text; int level; };
    const Case cases[] = {
        {SYNC_ERR_FILE_IN_USE, "File is locked by another application", SYNC_ERR_LEVEL_FILE},
        {SYNC_ERR_PATH_BAD_CHARACTERS, "Path contains invalid characters like '|' or ':'", SYNC_ERR_LEVEL_FILE},
        {SYNC_ERR_UNKNOWN, "Unknown error", SYNC_ERR_LEVEL_LIBRARY},
        {SYNC_ERR_NONE, "No error", SYNC_ERR_LEVEL_LIBRARY},
        {SYNC_ERR_ENC_KEY_CORRUPTED,
         "Encryption key is corrupted. Please create a new library and upload files again",
         SYNC_ERR_LEVEL_LIBRARY},
        // Added last: the ids before it keep their numbers.
        {40, "The server is missing data this library's upload relies on; the upload will be tried again",
         SYNC_ERR_LEVEL_LIBRARY},
        {41, "Unknown error", -1},
        {-1, "Unknown error", -1},
    };
    for (const Case &c : cases) {
        // The text alone can't show a bad id: SYNC_ERR_UNKNOWN and 41 share "Unknown error" and
        // differ only in level.
        EXPECT_STREQ(sync_error_id_to_str(c.id), c.text) << c.id;
        EXPECT_EQ(sync_error_level(c.id), c.level) << c.id;
    }
}

TEST(SyncError, NetworkLevelIsExactlyIds13To20)
{
    for (int id = 0; id < N_SYNC_ERROR_ID; id++)
        EXPECT_EQ(sync_error_level(id) == SYNC_ERR_LEVEL_NETWORK, id >= 13 && id <= 20) << id;
}
