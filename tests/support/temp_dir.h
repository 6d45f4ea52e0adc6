// A fresh temporary working directory for a test, left again afterwards.
#pragma once
#include <filesystem>
#include <string>
#include <unistd.h>

struct TempDir {
    std::filesystem::path path;
    std::filesystem::path previous;

    TempDir()
    {
        char pattern[] = "/tmp/zelvorant-test-XXXXXX";
        path = mkdtemp(pattern);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~TempDir()
    {
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(path);
    }
};
