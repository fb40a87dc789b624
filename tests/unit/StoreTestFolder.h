// A fresh folder holding the program's data files for one store test. The store
// upper-cases the group file paths, which a case-sensitive native file system would
// take for other files: natively the test runs inside the folder with the base path
// "TOLVEX"; on Windows the base path is the folder's "Tolvex".
#pragma once

#include "base/Files.h"
#include "tests/unit/TempFolder.h"

#include <filesystem>
#include <string>

class StoreTestFolder {
public:
    StoreTestFolder() {
#ifndef _WIN32
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_.path());
#endif
    }
    ~StoreTestFolder() {
#ifndef _WIN32
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
#endif
    }
    StoreTestFolder(const StoreTestFolder&) = delete;
    StoreTestFolder& operator=(const StoreTestFolder&) = delete;

#ifdef _WIN32
    std::string basePath() const { return folder_.path("Tolvex"); }
    // A file of the folder by its name.
    std::string path(const std::string& name) const { return folder_.path(name); }
#else
    std::string basePath() const { return "TOLVEX"; }
    std::string path(const std::string& name) const { return name; }
#endif
    // The data file named by the base path and a suffix ("0.GRD", ".INI", ...).
    std::string file(const std::string& suffix) const { return basePath() + suffix; }

    void write(const std::string& suffix, const std::string& bytes) const {
        files::writeAllReplacing(file(suffix), bytes);
    }
    std::string read(const std::string& suffix) const { return files::readAll(file(suffix)); }
    bool exists(const std::string& suffix) const { return files::fileExists(file(suffix)); }

private:
    TempFolder folder_;
#ifndef _WIN32
    std::filesystem::path previous_;
#endif
};
