// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <random>
#include <string>

#ifdef _WIN32
#include "base/CodePage.h"
#endif

class TempFolder {
public:
    TempFolder() {
        std::random_device random;
        root_ = std::filesystem::temp_directory_path() / ("tolvex-" + std::to_string(random()));
        std::filesystem::create_directories(root_);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The UTF-8 path of a name inside the folder.
    std::string path(const std::string& name = "") const {
        std::string base = utf8(root_);
        return name.empty() ? base : base + separator() + name;
    }
    static std::string separator() {
#ifdef _WIN32
        return "\\";
#else
        return "/";
#endif
    }

private:
    static std::string utf8(const std::filesystem::path& p) {
#ifdef _WIN32
        return codepage::narrow(p.wstring());
#else
        return p.string();
#endif
    }
    std::filesystem::path root_;
};
