#pragma once
// A fresh temporary directory per test, removed with everything below it.
#include <gtest/gtest.h>
#include <string>

class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string &rel) const { return dir + "/" + rel; }
    void write_file(const std::string &rel, const std::string &content) const;

    std::string dir;
};
