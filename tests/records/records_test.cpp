// The record classes: defaults, accessors, change notification and their
// JSON form on the channel.
#include "drovrpc/codec.h"
#include "lib/repo.h"
#include "lib/task.h"
#include "tests/records/log-capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Positions matter here: the class table in the first test below refers to these entries by index,
// and index 0 must stay the repo type because its id gets special treatment. Running the get_type
// calls at start-up also registers the types before any test asks for their names.
GType all_types[] = {
    drovik_repo_get_type(),         drovik_sync_task_get_type(),      drovik_session_info_get_type(),
    drovik_diff_entry_get_type(),   drovik_encryption_info_get_type(), drovik_file_sync_error_get_type(),
    drovik_task_get_type(),         drovik_clone_task_get_type(),
};

// Counts notifications per property name.
struct NotifyCounter {
    // The signal is connected without a detail, so changes of all properties arrive here. The
    // handler keeps this raw pointer and is not disconnected, so the counter must stay at its
    // address and outlive the object's last notification.
    explicit NotifyCounter(gpointer object)
    {
        g_signal_connect(object, "notify", G_CALLBACK(on_notify), this);
    }
    static void on_notify(GObject *, GParamSpec *pspec, NotifyCounter *self)
    {
        // GLib reports the canonical name with dashes, so count() has to be asked for "relay-id",
        // not "relay_id".
        self->names.push_back(pspec->name);
    }
    int count(const char *name) const { return (int)std::count(names.begin(), names.end(), name); }
    std::vector<std::string> names;
};

TEST(Records, ClassesHaveTheirNamesPropertiesAndDefaults)
{
    // The count is the total that GObject lists for a class, inherited properties included, so
    // adding a property to a record means raising its number here.
    const struct {
        GType type;
        const char *name;
        guint n_props;
    } expected[] = {
        {all_types[0], "DrovikRepo", 37},        {all_types[1], "DrovikSyncTask", 4},
        {all_types[2], "DrovikSessionInfo", 1},  {all_types[3], "DrovikDiffEntry", 3},
        {all_types[4], "DrovikEncryptionInfo", 7}, {all_types[5], "DrovikFileSyncError", 6},
        {all_types[6], "DrovikTask", 9},         {all_types[7], "DrovikCloneTask", 5},
    };
    for (const auto &e : expected) {
        EXPECT_STREQ(g_type_name(e.type), e.name);
        GObject *object = (GObject *)g_object_new(e.type, NULL);
        guint n = 0;
        // The array belongs to the caller but the specs in it belong to the class, which is why a
        // plain g_free of the array is enough.
        GParamSpec **pspecs = g_object_class_list_properties(G_OBJECT_GET_CLASS(object), &n);
        EXPECT_EQ(n, e.n_props) << e.name;
        for (guint i = 0; i < n; i++) {
            GParamSpec *p = pspecs[i];
            // GLib falls back to the name when a spec has no nick, so this holds for a spec
            // without a nick as well as for one that repeats its name.
            EXPECT_STREQ(g_param_spec_get_nick(p), p->name);
            // Comparing the masked flags with the whole mask demands both bits; a property that is
            // just readable would fail.
            EXPECT_EQ(p->flags & G_PARAM_READWRITE, G_PARAM_READWRITE);
            GValue value = G_VALUE_INIT;
            g_value_init(&value, p->value_type);
            g_object_get_property(object, p->name, &value);
            // An unset string property defaults to NULL, but a fresh repo's id reads as empty
            // text. GLib treats NULL and "" as different values, so that one property needs its
            // own exception.
            EXPECT_TRUE(g_param_value_defaults(p, &value) ||
                        (e.type == all_types[0] && g_str_equal(p->name, "id") &&
                         g_str_equal(g_value_get_string(&value), "")))
                << e.name << "." << p->name;
            g_value_unset(&value);
        }
        g_free(pspecs);
        g_object_unref(object);
    }
}

TEST(Records, PropertiesAreNumberedInTableOrder)
{
    // The reference keeps the class, and with it the specs looked up below, alive until the
    // matching unref.
    GObjectClass *klass = (GObjectClass *)g_type_class_ref(DROVIK_TYPE_TASK);
    EXPECT_EQ(g_object_class_find_property(klass, "ttype")->param_id, 1u);
    EXPECT_EQ(g_object_class_find_property(klass, "rate")->param_id, 9u);
    g_type_class_unref(klass);
    klass = (GObjectClass *)g_type_class_ref(DROVIK_TYPE_REPO);
    // The numbers start at 1, since GObject reserves id 0. With 37 properties in the repo class,
    // "is-shared" at 37 is the last one, so checking one in the middle and the last catches an
    // entry inserted or moved before them.
    EXPECT_EQ(g_object_class_find_property(klass, "worktree")->param_id, 19u);
    EXPECT_EQ(g_object_class_find_property(klass, "is-shared")->param_id, 37u);
    g_type_class_unref(klass);
}

TEST(Records, SettersNotifyOnlyOnChangeExceptPublicFields)
{
    DrovikRepo *repo = drovik_repo_new();
    NotifyCounter n(repo);
    drovik_repo_set_auto_sync(repo, FALSE); // unchanged
    drovik_repo_set_magic(repo, NULL);      // unchanged: none equals none
    drovik_repo_set_size(repo, 0);
    EXPECT_TRUE(n.names.empty());

    drovik_repo_set_magic(repo, "abc");
    drovik_repo_set_magic(repo, "abc");
    drovik_repo_set_magic(repo, "");
    // Three sets give two notifications: none to "abc" counts, "abc" again does not, and "abc" to
    // "" does. Empty text is thus a value of its own and not the same as none.
    EXPECT_EQ(n.count("magic"), 2);
    EXPECT_STREQ(drovik_repo_get_magic(repo), "");

    // Public fields: every set notifies, even with the same value.
    drovik_repo_set_name(repo, "Docs");
    drovik_repo_set_name(repo, "Docs");
    // The argument points into the string that is being replaced, so the setter must copy it
    // before it frees the old one.
    drovik_repo_set_name(repo, drovik_repo_get_name(repo)); // its own text
    drovik_repo_set_relay_id(repo, NULL);
    EXPECT_EQ(n.count("name"), 3);
    // The relay id was already none on this new repo, yet the set is still reported, unlike the
    // NULL magic above.
    EXPECT_EQ(n.count("relay-id"), 1);
    EXPECT_STREQ(repo->name, "Docs");

    DrovikCloneTask *task = drovik_clone_task_new();
    NotifyCounter t(task);
    drovik_clone_task_set_state(task, "fetch");
    drovik_clone_task_set_state(task, "fetch");
    drovik_clone_task_set_error(task, 29);
    drovik_clone_task_set_error(task, 29);
    EXPECT_EQ(t.count("state"), 1);
    EXPECT_EQ(t.count("error"), 1);
    g_object_unref(task);
    g_object_unref(repo);
}

TEST(Records, IdKeepsAtMost36Characters)
{
    // Exactly 36 characters, the longest id kept whole. The longer one adds 9 more for 45, and
    // those 9 must be cut off. The table holds pointers into both strings, so they have to outlive
    // it.
    const std::string id36 = "0b3c24a1-5d2e-4f7a-9c11-22f0e6a8d901";
    const std::string longer = id36 + "-and-more";
    const struct {
        const char *given;
        std::string stored;
    } cases[] = {
        {id36.c_str(), id36},
        {"short", "short"},
        {longer.c_str(), id36},
        {NULL, ""},
    };
    DrovikRepo *repo = drovik_repo_new();
    for (const auto &c : cases) {
        // A std::string must not be built from NULL, so the failure message gets a readable
        // substitute.
        std::string given = c.given ? c.given : "(null)";
        drovik_repo_set_id(repo, c.given);
        EXPECT_EQ(drovik_repo_get_id(repo), c.stored) << given;
        // The generic property path has to apply the same limit, and the same NULL to empty
        // conversion, as the direct setter.
        g_object_set(repo, "id", c.given, NULL);
        EXPECT_EQ(std::string(repo->id), c.stored) << given;
    }
    g_object_unref(repo);
}

TEST(Records, DashAndUnderscoreNamesAreTheSameProperty)
{
    DrovikTask *task = drovik_task_new();
    // These arguments are variadic, so the 64-bit constant macro is needed to pass the width that
    // GObject reads. The value 5000000000 does not fit in 32 bits, so a truncated total would show
    // up. Each property is written in one spelling and read back in the other.
    g_object_set(task, "rt_state", "data", "block-total", G_GINT64_CONSTANT(5000000000), NULL);
    char *rt_state = NULL;
    gint64 total = 0;
    // g_object_get hands out a copy of the string, which the test frees itself.
    g_object_get(task, "rt-state", &rt_state, "block_total", &total, NULL);
    EXPECT_STREQ(rt_state, "data");
    EXPECT_EQ(total, G_GINT64_CONSTANT(5000000000));
    EXPECT_STREQ(drovik_task_get_ttype(task), nullptr);
    g_free(rt_state);
    g_object_unref(task);
}

TEST(Records, MisuseIsLoggedAndHarmless)
{
    // Must exist before the first bad call, because it collects just what is logged during its
    // lifetime.
    LogCapture log;
    EXPECT_EQ(drovik_repo_get_name(NULL), nullptr);
    EXPECT_EQ(drovik_task_get_block_total(NULL), 0);
    EXPECT_FALSE(drovik_repo_get_encrypted(NULL));
    // A setter returns nothing to check, so its log message below is the evidence that the NULL
    // object was refused.
    drovik_clone_task_set_worktree(NULL, "x");
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "drovik_repo_get_name(",
                             "assertion 'self != NULL'"));
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "drovik_clone_task_set_worktree(",
                             "assertion 'self != NULL'"));

    const struct {
        GType type;
        const char *source;
    } cases[] = {{DROVIK_TYPE_REPO, "lib/repo"}, {DROVIK_TYPE_TASK, "lib/task"}};
    for (const auto &c : cases) {
        GObject *object = (GObject *)g_object_new(c.type, NULL);
        // This spec belongs to no class, and id 99 is above the highest number in use, 37.
        GParamSpec *pspec = g_param_spec_int("bogus", "bogus", "bogus", 0, 9, 0, G_PARAM_READWRITE);
        GValue value = G_VALUE_INIT;
        g_value_init(&value, G_TYPE_INT);
        g_value_set_int(&value, 7);
        // The class functions are called directly because g_object_get_property would reject the
        // unknown name first and never reach the default branch under test.
        G_OBJECT_GET_CLASS(object)->get_property(object, 99, &value, pspec);
        G_OBJECT_GET_CLASS(object)->set_property(object, 99, &value, pspec);
        // Reading an invalid id must leave the caller's value as it was, so the 7 stored above
        // survives.
        EXPECT_EQ(g_value_get_int(&value), 7);
        EXPECT_TRUE(log.contains(G_LOG_LEVEL_WARNING,
                                 std::string(c.source) + ": invalid property id 99 for \"bogus\""));
        // A new spec starts with a floating reference. Sinking it turns that into an owned one,
        // which the unref then releases.
        g_param_spec_unref(g_param_spec_ref_sink(pspec));
        g_object_unref(object);
    }
}

// Gives every property a value of its kind that differs from the default.
void fill_all(GObject *object)
{
    guint n = 0;
    GParamSpec **pspecs = g_object_class_list_properties(G_OBJECT_GET_CLASS(object), &n);
    for (guint i = 0; i < n; i++) {
        GValue value = G_VALUE_INIT;
        g_value_init(&value, pspecs[i]->value_type);
        // Works on the fundamental type, so a derived type is handled like its base. A property of
        // a kind not listed would keep the zero value from g_value_init, so a new kind needs its
        // own case.
        switch (G_TYPE_FUNDAMENTAL(pspecs[i]->value_type)) {
        case G_TYPE_STRING: {
            // The property's name makes each text distinct, so swapped fields are noticed, and the
            // ü takes two bytes in UTF-8, which tests text beyond ASCII.
            char *text = g_strdup_printf("%s value ü", pspecs[i]->name);
            g_value_take_string(&value, text);
            break;
        }
        case G_TYPE_INT:
            // Index 0 gives -1 and index 4 gives -5, so the result is never the usual default 0,
            // and negative numbers are covered.
            g_value_set_int(&value, -(int)i - 1);
            break;
        case G_TYPE_INT64:
            // The shift binds tighter than the or, so this is (1 << 40) | i. Index 3 gives
            // 1099511627779, which needs more than 32 bits and still differs per property.
            g_value_set_int64(&value, G_GINT64_CONSTANT(1) << 40 | i);
            break;
        case G_TYPE_BOOLEAN:
            g_value_set_boolean(&value, TRUE);
            break;
        }
        g_object_set_property(object, pspecs[i]->name, &value);
        g_value_unset(&value);
    }
    g_free(pspecs);
}

TEST(RecordCodec, EveryClassSurvivesTheChannel)
{
    for (GType type : all_types) {
        GObject *sent = (GObject *)g_object_new(type, NULL);
        fill_all(sent);
        json_t *json = drovrpc_object_to_json(sent);
        GObject *received = drovrpc_object_from_json(type, json);
        json_t *again = drovrpc_object_to_json(received);
        // Compares the JSON of the sent object with the JSON of the rebuilt one, so a value lost
        // or changed on the way shows up without a comparison function per class. The order of
        // keys does not matter to json_equal.
        EXPECT_TRUE(json_equal(json, again)) << g_type_name(type);
        json_decref(again);
        json_decref(json);
        g_object_unref(received);
        g_object_unref(sent);
    }
}

TEST(RecordCodec, ReplyToRecordMapping)
{
    // The keys mix both spellings, and several values deliberately have the wrong kind, are too
    // large or match no property. One such entry must not make the whole record fail.
    json_t *json = json_loads(R"({"id": "0b3c24a1-5d2e-4f7a-9c11-22f0e6a8d901",
        "repo_id": "r", "name": "Docs", "encrypted": true, "auto-sync": 1,
        "size": 5000000000, "version": "7", "last-modify": 5000000000,
        "magic": null, "unknown-key": 3, "head-cmmt-id": 12})",
                              0, NULL);
    ASSERT_NE(json, nullptr);
    DrovikRepo *repo = (DrovikRepo *)drovrpc_object_from_json(DROVIK_TYPE_REPO, json);
    ASSERT_NE(repo, nullptr);
    EXPECT_STREQ(repo->id, "0b3c24a1-5d2e-4f7a-9c11-22f0e6a8d901");
    EXPECT_STREQ(drovik_repo_get_repo_id(repo), "r"); // underscore key
    EXPECT_STREQ(drovik_repo_get_name(repo), "Docs");
    EXPECT_TRUE(drovik_repo_get_encrypted(repo));
    // The reply held the integer 1, which is accepted for a boolean property.
    EXPECT_TRUE(drovik_repo_get_auto_sync(repo));
    EXPECT_EQ(drovik_repo_get_size(repo), G_GINT64_CONSTANT(5000000000));
    // Wrong kinds and out-of-range ints are skipped, not coerced.
    EXPECT_EQ(drovik_repo_get_version(repo), 0);
    // 5000000000 is above 2147483647, the largest 32-bit int, so the field keeps its 0. The same
    // number was accepted for size, which is 64 bits wide.
    EXPECT_EQ(drovik_repo_get_last_modify(repo), 0);
    EXPECT_EQ(drovik_repo_get_head_cmmt_id(repo), nullptr);
    EXPECT_EQ(drovik_repo_get_magic(repo), nullptr);
    g_object_unref(repo);

    // The JSON is an object, so json_array_get returns NULL. The call therefore checks that a
    // missing JSON value gives no record.
    EXPECT_EQ(drovrpc_object_from_json(DROVIK_TYPE_REPO, json_array_get(json, 0)), nullptr);
    json_decref(json);
}

TEST(RecordCodec, RecordToJsonUsesDashedNames)
{
    DrovikEncryptionInfo *info = drovik_encryption_info_new();
    drovik_encryption_info_set_enc_version(info, 2);
    drovik_encryption_info_set_random_key(info, "abcd");
    json_t *json = drovrpc_object_to_json(G_OBJECT(info));
    EXPECT_EQ(json_integer_value(json_object_get(json, "enc-version")), 2);
    EXPECT_STREQ(json_string_value(json_object_get(json, "random-key")), "abcd");
    // json_is_null is false for a missing key, so this proves that an unset string is written as
    // an explicit null and not left out.
    EXPECT_TRUE(json_is_null(json_object_get(json, "salt")));
    json_decref(json);
    g_object_unref(info);
}

} // namespace
