#pragma once
// A fresh data directory per test, and a listing of it to prove that
// refused calls leave it untouched.
#include <gtest/gtest.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <set>
#include <string>

#include "common/store/cdc.h"

inline const char *kRepo = "0b6e5f4c-8a1d-4c2e-9f3a-7d5b1e2c4a60";
inline const char *kRepo2 = "6f1c2d3e-4b5a-4978-8a9b-0c1d2e3f4a5b";

// Ids that, joined to a store path without checks, land in the folder
// "outside" beside the data directory (three levels above a store's
// "storage/<type>/<store id>" folder; the object id's first two characters
// make a fourth ".." component).
inline const char *kEscapeStore = "../../../outside";
inline const char *kEscapeId = "../../../../outside/aaaaaaaaaaaaaaaaaaaa";

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        cdc_init();
        char *dir = g_dir_make_tmp("store-test-XXXXXX", NULL);
        ASSERT_NE(dir, nullptr);
        root_dir = dir;
        g_free(dir);
        data_dir = root_dir + "/data";
        ASSERT_EQ(g_mkdir(data_dir.c_str(), 0700), 0);
        ASSERT_EQ(g_mkdir((root_dir + "/outside").c_str(), 0700), 0);
        write_file(root_dir + "/outside/keep.txt", "precious");
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + root_dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    std::string path(const std::string &rel) const
    {
        return data_dir + "/" + rel;
    }

    // Every path below the data directory.
    std::set<std::string> listing() const
    {
        std::set<std::string> out;
        walk(data_dir, out);
        return out;
    }

    // The folder the escaping ids aim at holds only what SetUp put there.
    bool outside_untouched() const
    {
        std::set<std::string> out;
        walk(root_dir + "/outside", out);
        return out == std::set<std::string>{root_dir + "/outside/keep.txt"} &&
               read_file(root_dir + "/outside/keep.txt") == "precious";
    }

    static void write_file(const std::string &p, const std::string &content)
    {
        ASSERT_TRUE(g_file_set_contents(p.c_str(), content.data(),
                                        (gssize)content.size(), NULL));
    }

    static std::string read_file(const std::string &p)
    {
        gchar *c = NULL;
        gsize n = 0;
        if (!g_file_get_contents(p.c_str(), &c, &n, NULL))
            return "<missing>";
        std::string s(c, n);
        g_free(c);
        return s;
    }

    std::string root_dir;
    std::string data_dir;

private:
    static void walk(const std::string &dir, std::set<std::string> &out)
    {
        GDir *d = g_dir_open(dir.c_str(), 0, NULL);
        if (!d)
            return;
        const char *name;
        while ((name = g_dir_read_name(d)) != NULL) {
            std::string p = dir + "/" + name;
            out.insert(p);
            if (g_file_test(p.c_str(), G_FILE_TEST_IS_DIR))
                walk(p, out);
        }
        g_dir_close(d);
    }
};

// Deterministic bytes: xorshift32 (13/17/5), the low byte of each step.
inline std::string prng_bytes(size_t n, uint32_t seed = 0x12345678)
{
    std::string out(n, '\0');
    uint32_t x = seed;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = (char)(x & 0xff);
    }
    return out;
}
