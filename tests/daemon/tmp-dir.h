#pragma once
// A temporary folder removed with everything in it at the end of a test.
#include <string>

struct TmpDir {
    std::string path;
    TmpDir();
    ~TmpDir();
    std::string sub(const char *name) const { return path + "/" + name; }
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &text);
