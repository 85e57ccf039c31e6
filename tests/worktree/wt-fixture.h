/*
 * Googletest fixture whose helpers resolve names against one per-test directory, so they are
 * meaningful only after SetUp has filled dir.
 */
#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <gtest/gtest.h>
#include <string>

class WtTempTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string &rel) const { return dir + "/" + rel; }
    void write_file(const std::string &rel, const std::string &content) const;
    std::string read_file(const std::string &rel) const;
    // True even for a dangling symlink, since links aren't followed.
    bool exists(const std::string &rel) const;

    std::string dir;
};
