/*
 * Checks the string list, JSON member and clock helpers by their results. The list tests compare
 * lists as the comma-joined text that joined makes, so one string shows both content and order.
 */
#include "common/utils/clock.h"
#include "common/utils/json-members.h"
#include "common/utils/string-list.h"

#include <gtest/gtest.h>
#include <string>

static std::string joined(GList *list)
{
    GString *buf = g_string_new(NULL);
    string_list_concat(list, buf, ",");
    // The copy comes first, since g_string_free with TRUE releases the characters as well.
    std::string s = buf->str;
    g_string_free(buf, TRUE);
    return s;
}

TEST(StringList, AppendRemoveAndCompare)
{
    GList *list = NULL;
    // "b" is offered twice and must be kept once, at its first place.
    for (const char *s : {"b", "a", "b", "c"})
        list = string_list_append(list, s);
    EXPECT_EQ(joined(list), "b,a,c");
    EXPECT_TRUE(string_list_has(list, "a"));
    list = string_list_remove(list, "a");
    // Removing a string that is not in the list leaves the list as it was.
    list = string_list_remove(list, "zz");
    EXPECT_EQ(joined(list), "b,c");

    GList *sorted = string_list_from_text_sorted("c,b,a,b", ",");
    EXPECT_EQ(joined(sorted), "a,b,c");
    GList *plain = string_list_from_text("b,c", ",");
    EXPECT_TRUE(string_list_same(list, plain));
    EXPECT_FALSE(string_list_same(list, sorted));
    plain = string_list_append(plain, "d");
    EXPECT_FALSE(string_list_same(list, plain));  // longer
    EXPECT_EQ(string_list_from_text(NULL, ","), nullptr);
    string_list_free(list);
    string_list_free(sorted);
    string_list_free(plain);
}

TEST(JsonMembers, AbsentAndPresent)
{
    json_t *obj = json_object();
    EXPECT_EQ(json_object_get_int_member(obj, "n"), 0);
    EXPECT_EQ(json_object_get_string_member(obj, "s"), nullptr);
    // Too big for 32 bits, so a value narrowed to int on the way would not come back equal.
    json_object_set_int_member(obj, "n", G_GINT64_CONSTANT(5000000000));
    json_object_set_string_member(obj, "s", "x");
    json_object_set_string_member(obj, "s", "y");  // replaces
    EXPECT_TRUE(json_object_has_member(obj, "n"));
    EXPECT_EQ(json_object_get_int_member(obj, "n"), G_GINT64_CONSTANT(5000000000));
    EXPECT_STREQ(json_object_get_string_member(obj, "s"), "y");
    json_decref(obj);
}

TEST(Clock, NowUsec)
{
    gint64 now = drov_now_usec();
    // Seconds or milliseconds since 1970 would fall far below this bound, so it pins the unit too.
    EXPECT_GT(now, G_GINT64_CONSTANT(1600000000000000));
}
