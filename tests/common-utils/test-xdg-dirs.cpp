/*
 * Checks how the program's own config, data, cache and state folders follow from the environment.
 * Each table row is put in place by an XdgEnv, which restores the old environment when it goes out
 * of scope. drov_xdg_own_dir is then asked for each folder and its result compared with the row.
 * The variables, the bases and the columns of the table share one order and are matched by index.
 */
#include <gtest/gtest.h>
#include <glib.h>

#include <string>

#include "platform/xdg-dirs.h"

namespace {

const char *const kVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"};

// Takes ownership of the text and frees it; NULL becomes an empty string.
std::string take(char *text)
{
    std::string out = text ? text : "";
    g_free(text);
    return out;
}

// Sets HOME and the four variables for one case and puts them back after.
class XdgEnv
{
public:
    // Each variable is saved before it is changed. A null in values means unset, which is not the
    // same setting as an empty string.
    XdgEnv(const char *home, const char *const values[4])
    {
        save("HOME");
        g_setenv("HOME", home, TRUE);
        for (int i = 0; i < 4; i++) {
            save(kVariables[i]);
            if (values[i])
                g_setenv(kVariables[i], values[i], TRUE);
            else
                g_unsetenv(kVariables[i]);
        }
    }
    // A variable that was not set before is removed again, not left as an empty string.
    ~XdgEnv()
    {
        for (int i = 0; i < count; i++) {
            if (saved[i].set)
                g_setenv(saved[i].name, saved[i].value.c_str(), TRUE);
            else
                g_unsetenv(saved[i].name);
        }
    }

private:
    // The value is copied because a later g_setenv may invalidate the pointer g_getenv returned.
    struct Saved { const char *name; bool set; std::string value; };
    void save(const char *name)
    {
        const char *value = g_getenv(name);
        saved[count++] = {name, value != nullptr, value ? value : ""};
    }
    // Room for HOME and the four XDG variables; count is the number filled.
    Saved saved[5];
    int count = 0;
};

}  // namespace

TEST(XdgDirs, ResolutionTable)
{
    struct Case {
        const char *name;
        const char *values[4];     // config, data, cache, state
        const char *expected[4];   // the program's own folder in each
    };
    const Case cases[] = {
        {"every variable set",
         {"/x/conf", "/x/data", "/x/cache", "/x/state"},
         {"/x/conf/zelvora", "/x/data/zelvora", "/x/cache/zelvora", "/x/state/zelvora"}},
        {"none set",
         {nullptr, nullptr, nullptr, nullptr},
         {"/h/.config/zelvora", "/h/.local/share/zelvora", "/h/.cache/zelvora", "/h/.local/state/zelvora"}},
        {"a relative config home is ignored",
         {"rel/conf", "/x/data", nullptr, nullptr},
         {"/h/.config/zelvora", "/x/data/zelvora", "/h/.cache/zelvora", "/h/.local/state/zelvora"}},
        {"empty values count as unset",
         {"", "", "", ""},
         {"/h/.config/zelvora", "/h/.local/share/zelvora", "/h/.cache/zelvora", "/h/.local/state/zelvora"}},
    };
    const DrovXdgBase bases[] = {DROV_XDG_CONFIG, DROV_XDG_DATA, DROV_XDG_CACHE, DROV_XDG_STATE};
    for (const Case &c : cases) {
        // Lives for one pass of the loop, so the environment is restored before the next row saves
        // it.
        XdgEnv env("/h", c.values);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(take(drov_xdg_own_dir(bases[i])), c.expected[i]) << c.name << ", " << kVariables[i];
    }
}
