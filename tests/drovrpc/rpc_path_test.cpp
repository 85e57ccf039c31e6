// Runtime dir and socket names shared by the daemon and the applet.
#include "platform/rpc-path.h"
#include "tests/drovrpc/server-process.h"

#include <gtest/gtest.h>

#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Environment variables belong to the whole process, so both are saved before each test and put
// back afterwards. Otherwise later tests would use a folder that has been removed.
class RuntimeDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        base = make_temp_dir("rpc-path-XXXXXX");
        // Copied because a later g_setenv() may invalidate the returned pointer. An unset variable
        // is kept as NULL.
        saved_own = g_strdup(g_getenv("ZELVORA_RUNTIME_DIR"));
        saved_xdg = g_strdup(g_getenv("XDG_RUNTIME_DIR"));
    }
    void TearDown() override
    {
        restore("ZELVORA_RUNTIME_DIR", saved_own);
        restore("XDG_RUNTIME_DIR", saved_xdg);
        remove_tree(base);
    }
    // Takes over value and frees it. NULL means the variable was unset, which differs from being
    // set to an empty string.
    static void restore(const char *name, char *value)
    {
        if (value)
            g_setenv(name, value, TRUE);
        else
            g_unsetenv(name);
        g_free(value);
    }
    static unsigned mode_of(const std::string &path)
    {
        struct stat st;
        // lstat() looks at a link itself, not its target. A missing path gives 0, which matches
        // none of the expected modes.
        return lstat(path.c_str(), &st) == 0 ? (unsigned)(st.st_mode & 07777) : 0;
    }

    std::string base;
    char *saved_own = nullptr, *saved_xdg = nullptr;
};

TEST_F(RuntimeDir, ChosenFromEnvironmentAndCreatedPrivate)
{
    // Must be unset for XDG_RUNTIME_DIR to count, since the next part shows it winning while both
    // are set.
    g_unsetenv("ZELVORA_RUNTIME_DIR");
    g_setenv("XDG_RUNTIME_DIR", base.c_str(), TRUE);
    char *dir = zelvora_runtime_dir(NULL);
    EXPECT_EQ(std::string(dir), base + "/zelvora");
    EXPECT_EQ(mode_of(dir), 0700u);
    g_free(dir);

    // Two levels are missing, and both have to be created. This path is used as it stands, without
    // the "/zelvora" added below XDG_RUNTIME_DIR.
    std::string own = base + "/own/nested";
    g_setenv("ZELVORA_RUNTIME_DIR", own.c_str(), TRUE);
    char *path = zelvora_pipe_path(ZELVORA_PIPE_DAEMON);
    char *name = zelvora_pipe_name(ZELVORA_PIPE_DAEMON);
    EXPECT_EQ(std::string(path), own + "/" + name);
    // Asking for a pipe path was enough to create the folder, already private.
    EXPECT_EQ(mode_of(own), 0700u);
    g_free(path);
    g_free(name);
}

TEST_F(RuntimeDir, OpenDirOfOursIsMadePrivate)
{
    std::string dir = base + "/open";
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    // mkdir() applies the umask, so 0777 could become 0755. chmod() sets the open mode for
    // certain.
    chmod(dir.c_str(), 0777);
    EXPECT_EQ(zelvora_ensure_private_dir(dir.c_str(), NULL), 0);
    EXPECT_EQ(mode_of(dir), 0700u);
}

TEST_F(RuntimeDir, SymlinkAndFileAreRefused)
{
    // The link leads to a private folder of our own, so being a link is the only ground for
    // refusing it.
    std::string target = base + "/target", link = base + "/link", file = base + "/file";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(g_file_set_contents(file.c_str(), "", 0, NULL));
    for (const std::string &path : {link, file}) {
        GError *error = NULL;
        EXPECT_EQ(zelvora_ensure_private_dir(path.c_str(), &error), -1) << path;
        EXPECT_NE(error, nullptr);
        g_clear_error(&error);
    }
}

TEST_F(RuntimeDir, DirOfAnotherUidIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a dir of another uid";
    std::string dir = base + "/theirs";
    ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(chown(dir.c_str(), 65534, 65534), 0);
    g_setenv("ZELVORA_RUNTIME_DIR", dir.c_str(), TRUE);
    GError *error = NULL;
    EXPECT_EQ(zelvora_runtime_dir(&error), nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, G_FILE_ERROR_PERM);
    g_clear_error(&error);
    // The pipe path depends on the runtime folder, so it fails along with it.
    EXPECT_EQ(zelvora_pipe_path(ZELVORA_PIPE_APPLET), nullptr);
    EXPECT_EQ(mode_of(dir), 0755u); // left as it was
}

TEST(PipeName, PrefixAndUrlSafeBase64OfTheUser)
{
    const char *user = g_get_user_name();
    for (const char *prefix : {ZELVORA_PIPE_DAEMON, ZELVORA_PIPE_APPLET, ZELVORA_PIPE_SHELL_EXT}) {
        char *name = zelvora_pipe_name(prefix);
        ASSERT_TRUE(g_str_has_prefix(name, prefix));
        std::string b64 = name + strlen(prefix);
        EXPECT_EQ(b64.find('/'), std::string::npos);
        // g_base64_decode() knows only the standard alphabet, so '-' and '_' are turned back into
        // '+' and '/' first.
        for (char &c : b64)
            c = c == '-' ? '+' : c == '_' ? '/' : c;
        gsize len = 0;
        guchar *decoded = g_base64_decode(b64.c_str(), &len);
        // The decoded bytes are not zero-terminated, so the length has to be passed.
        EXPECT_EQ(std::string((char *)decoded, len), user);
        g_free(decoded);
        g_free(name);
    }
}

} // namespace
