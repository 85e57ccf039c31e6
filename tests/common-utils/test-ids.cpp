/*
 * Tests the checks and conversions for identifiers: object ids, UUIDs, hex text, SHA-1 digests and
 * file times. Most expectations are fixed known values, such as the published digest of "abc", so
 * the functions are not merely compared with each other.
 */
#include "common/utils/file-access.h"
#include "common/utils/ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Ids, ObjectIdValidity)
{
    std::string good(40, 'a');
    struct { const char *id; bool valid; } cases[] = {
        {"0123456789abcdef0123456789abcdef01234567", true},
        {DROV_EMPTY_OBJECT_ID, true},
        {"0123456789ABCDEF0123456789ABCDEF01234567", false},
        {"0123456789abcdef0123456789abcdef0123456", false},    // 39
        {"0123456789abcdef0123456789abcdef012345678", false},  // 41
        {"0123456789abcdeg0123456789abcdef01234567", false},
        {"", false},
        {NULL, false},
    };
    // The message needs its own text for the null case, as streaming a null char pointer is
    // undefined.
    for (const auto &c : cases)
        EXPECT_EQ(is_object_id_valid(c.id), c.valid) << (c.id ? c.id : "NULL");
}

TEST(Ids, Uuids)
{
    g_autofree char *uuid = drov_gen_uuid();
    // 32 hex digits and 4 hyphens; the buffer further down has 37 bytes to hold the terminator
    // too.
    ASSERT_EQ(strlen(uuid), 36u);
    EXPECT_TRUE(is_uuid_valid(uuid));
    for (const char *c = uuid; *c; ++c)
        EXPECT_FALSE(g_ascii_isupper(*c));
    char buf[37];
    drov_gen_uuid_in_buffer(buf);
    EXPECT_TRUE(is_uuid_valid(buf));
    EXPECT_STRNE(buf, uuid);
    EXPECT_FALSE(is_uuid_valid(NULL));
    EXPECT_FALSE(is_uuid_valid("not-a-uuid"));
    EXPECT_FALSE(is_uuid_valid("../../etc/passwd-0000-0000-000000000000"));
}

TEST(Ids, HexConversion)
{
    unsigned char bytes[4];
    // Input may mix upper and lower case, but the way back gives lower case only.
    ASSERT_EQ(drov_hex_to_bytes("00fFa1B2", bytes, 4), 0);
    EXPECT_EQ(bytes[1], 0xff);
    EXPECT_EQ(bytes[3], 0xb2);
    char hex[9];
    drov_bytes_to_hex(bytes, 4, hex);
    EXPECT_STREQ(hex, "00ffa1b2");
    // A letter outside hex, a space, a sign and too few digits: "00ff" has 4 where 4 bytes need 8.
    // Number parsers such as strtol would let the leading sign through.
    for (const char *bad : {"0g00ffff", "00 0ffff", "-1000000", "00ff"})
        EXPECT_EQ(drov_hex_to_bytes(bad, bytes, 4), -1) << bad;
}

// Pieces of any size give the digest of the whole; any other content or a
// wrong-case id is not a match.
TEST(Ids, Sha1OfPiecesMatchesOnlyItsId)
{
    const char *abc = "a9993e364706816aba3e25717850c26c9cd0d89d";
    struct Case {
        std::vector<std::string> pieces;
        const char *id;
        bool match;
    } cases[] = {
        {{"abc"}, abc, true},
        {{"a", "", "bc"}, abc, true},
        {{"ab"}, abc, false},
        {{"abc", "d"}, abc, false},
        {{"abc"}, "A9993E364706816ABA3E25717850C26C9CD0D89D", false},
        {{}, "da39a3ee5e6b4b0d3255bfef95601890afd80709", true},
    };
    for (auto &c : cases) {
        DrovSha1 *sha = drov_sha1_new();
        ASSERT_NE(sha, nullptr);
        // An empty piece must leave the digest unchanged. With no pieces at all, the result is the
        // digest of empty input.
        for (auto &p : c.pieces)
            drov_sha1_update(sha, p.data(), p.size());
        EXPECT_EQ(drov_sha1_is(sha, c.id), c.match) << c.pieces.size() << " " << c.id;
        drov_sha1_free(sha);
    }
}

TEST(Ids, Sha1AndHash)
{
    unsigned char sha[DROV_SHA1_LEN];
    char hex[41];
    // A length of -1 means up to the terminator; a length of 3 takes only "abc" from "abcdef", so
    // both digests agree.
    drov_calculate_sha1(sha, "abc", -1);
    drov_bytes_to_hex(sha, DROV_SHA1_LEN, hex);
    EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");
    drov_calculate_sha1(sha, "abcdef", 3);
    drov_bytes_to_hex(sha, DROV_SHA1_LEN, hex);
    EXPECT_STREQ(hex, "a9993e364706816aba3e25717850c26c9cd0d89d");

    unsigned char id[DROV_SHA1_LEN] = {0};
    // The last byte has weight 1 and the one before it weight 31, so 1 and 5 give 31 + 5 = 36; the
    // leading zeros add nothing.
    id[19] = 5;
    EXPECT_EQ(object_id_hash(id), 5u);
    id[18] = 1;
    EXPECT_EQ(object_id_hash(id), 31u + 5u);
    unsigned char same[DROV_SHA1_LEN];
    memcpy(same, id, sizeof(id));
    EXPECT_TRUE(object_id_equal(id, same));
    // Only the first byte differs, so the comparison must cover the whole id and not just its end.
    same[0] = 1;
    EXPECT_FALSE(object_id_equal(id, same));
}

TEST(Ids, FileTime)
{
    // File times count 100 ns steps from 1601, and this many steps lead to the Unix epoch. One
    // second is 10000000 steps, so 15 seconds and 9 steps give 15, the rest being dropped.
    EXPECT_EQ(drov_file_time_to_unix(116444736000000000LL), 0);
    EXPECT_EQ(drov_file_time_to_unix(116444736000000000LL + 15 * 10000000LL + 9), 15);
    EXPECT_EQ(drov_unix_to_file_time(1), 116444736010000000LL);
}
