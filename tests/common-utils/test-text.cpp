/*
 * Checks the text helpers: UTF-8 repair and conversion, bounded copying, small predicates,
 * splitting and joining, key/value lines and key file lookups. Most tests feed literal strings in
 * and compare the text that comes out. The splitting helpers take writable buffers, and the array
 * they return is freed apart from its strings. The line walkers hand each pair to collect, whose
 * return value can end the walk.
 */
#include "common/utils/text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

TEST(Text, ReplaceInvalidUtf8)
{
    struct { std::string in, out; } cases[] = {
        {"plain", "plain"},
        {"a\xffz", "a?z"},
        {"\xc3\xa9t\xc3", "\xc3\xa9t?"},         // cut-off sequence at the end
        {"\x80\x80ok", "??ok"},
        {"\xe2\x82\xac\xe2\x82", "\xe2\x82\xac??"},
    };
    for (auto &c : cases) {
        std::string buf = c.in;
        utf8_replace_invalid(buf.data(), buf.size());
        EXPECT_EQ(buf, c.out);
        EXPECT_TRUE(g_utf8_validate(buf.data(), buf.size(), NULL));
    }
}

TEST(Text, EncodingCopies)
{
    g_autofree char *nfc = drov_compose_utf8("e\xcc\x81");  // e + combining acute
    EXPECT_STREQ(nfc, "\xc3\xa9");
    // Invalid input gives NULL rather than a partly converted string.
    EXPECT_EQ(drov_compose_utf8("bad\xff"), nullptr);
    EXPECT_EQ(utf8_to_wchar(NULL), nullptr);
    EXPECT_EQ(utf8_to_wchar("bad\xff"), nullptr);
    // The argument is an ordinary char string, so the conversion amounts to a copy the caller
    // frees.
    g_autofree char *same = wchar_to_utf8("名前");
    EXPECT_STREQ(same, "名前");
}

TEST(Text, BoundedCopy)
{
    char buf[4];
    // The result is the length of the source, not of what was stored. Here 6 is not below the size
    // 4, which tells the caller that the text was cut to "abc".
    EXPECT_EQ(drov_bounded_copy(buf, "abcdef", sizeof(buf)), 6u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(drov_bounded_copy(buf, "ab", sizeof(buf)), 2u);
    EXPECT_STREQ(buf, "ab");
}

TEST(Text, Checks)
{
    EXPECT_TRUE(drov_text_is_empty(NULL));
    EXPECT_TRUE(drov_text_is_empty(""));
    EXPECT_FALSE(drov_text_is_empty(" "));
    EXPECT_TRUE(drov_is_perm_text("r"));
    EXPECT_TRUE(drov_is_perm_text("rw"));
    EXPECT_FALSE(drov_is_perm_text("w"));
    EXPECT_FALSE(drov_is_perm_text(NULL));
    for (const char *ip : {"127.0.0.1", "::1", "fe80::1"})
        EXPECT_TRUE(drov_is_ip_literal(ip)) << ip;
    // An IPv4 address needs four parts of at most 255 each, and a host name is not looked up.
    for (const char *no : {"localhost", "1.2.3", "", "1.2.3.256"})
        EXPECT_FALSE(drov_is_ip_literal(no)) << no;
}

TEST(Text, TokensAndSplit)
{
    char text[] = ",,a,b,,c,";
    char *cursor = NULL;
    std::vector<std::string> tokens;
    // The first call passes the text and later ones NULL, with cursor holding the place. Empty
    // pieces between, before and after the commas are skipped.
    for (char *t = drov_next_token(text, ",", &cursor); t;
         t = drov_next_token(NULL, ",", &cursor))
        tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c"}));

    std::string many;
    for (int i = 0; i < 20; ++i)
        many += std::to_string(i) + (i < 19 ? ":" : "");
    int n = 0;
    char **parts = drov_split_at_char(many.data(), ':', &n);
    ASSERT_EQ(n, 20);  // past the array's first growth
    EXPECT_STREQ(parts[0], "0");
    EXPECT_STREQ(parts[19], "19");
    g_autofree char *joined = drov_join_strings(parts, n, "-");
    EXPECT_EQ(std::string(joined).substr(0, 6), "0-1-2-");
    // The copy has strings of its own, so it must stay readable after parts is freed, and it takes
    // the count to free them again.
    char **copy = drov_copy_string_array(parts, n);
    g_free(parts);
    EXPECT_STREQ(copy[7], "7");
    drov_free_string_array(copy, n);

    char empty[] = "";
    EXPECT_EQ(drov_split_at_blanks(empty, &n), nullptr);
    EXPECT_EQ(n, 0);
    char blanks[] = "a  b";
    parts = drov_split_at_blanks(blanks, &n);
    // Two blanks in a row give an empty piece between them, unlike drov_next_token, which drops
    // it.
    ASSERT_EQ(n, 3);
    EXPECT_STREQ(parts[1], "");
    g_free(parts);
}

// Records each pair as key=value and returns false at the key "stop".
// drov_walk_key_value_lines_until ends there, while drov_walk_key_value_lines goes on.
static gboolean collect(void *data, const char *key, const char *value)
{
    auto *seen = static_cast<std::vector<std::string> *>(data);
    seen->push_back(std::string(key) + "=" + value);
    return std::string(key) != "stop";
}

TEST(Text, KeyValueLines)
{
    std::vector<std::string> seen;
    drov_walk_key_value_lines("a 1\nstop x y\nb 2\n", collect, &seen);
    // The first blank parts key from value, so later blanks belong to the value.
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "stop=x y", "b=2"}));
    seen.clear();
    drov_walk_key_value_lines_until("a 1\nstop x\nb 2", collect, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "stop=x"}));
    seen.clear();
    // A line with no value ends the walk: "b 2" after it is not reported.
    drov_walk_key_value_lines("a 1\nbroken\nb 2", collect, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"a=1"}));
}

TEST(Text, ConfigFileValue)
{
    g_autoptr(GKeyFile) kf = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(kf, "[g]\nk=v\nempty=\n", -1,
                                          G_KEY_FILE_NONE, NULL));
    g_autofree char *v = drov_config_file_value(kf, "g", "k");
    EXPECT_STREQ(v, "v");
    // An empty value reads the same as a missing key.
    EXPECT_EQ(drov_config_file_value(kf, "g", "empty"), nullptr);
    EXPECT_EQ(drov_config_file_value(kf, "g", "missing"), nullptr);
}
