// For targets of readers that take a file: the input written to a file of this
// process's own, rewritten for every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fuzz {

// A folder of this process's own in the working folder, removed at exit. Its path
// is upper case and relative, as the group store upper-cases the paths it makes.
class Scratch {
public:
    Scratch() : folder_("TOLVEXFUZZ" + std::to_string(getpid())) { std::filesystem::create_directories(folder_); }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

inline const std::filesystem::path& ScratchFolder() {
    static const Scratch scratch;
    return scratch.Folder();
}

inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
    const std::string path = (ScratchFolder() / name).string();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace fuzz
