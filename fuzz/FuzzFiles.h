// For targets of readers that take a file: the input written to a file of this
// process's own, rewritten for every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <stdlib.h>
#include <unistd.h>

namespace fuzz {

// A folder of this process's own, removed at exit. Its path is upper case and
// relative, as the group store upper-cases the paths it makes: a link in the working
// folder to a folder in memory (/dev/shm) where there is one, since every run
// rewrites the input and the readers open it a few dozen times.
class Scratch {
public:
    Scratch() : folder_("TOLVEXFUZZ" + std::to_string(getpid())) {
        std::error_code error;
        if (std::filesystem::is_directory("/dev/shm", error)) {
            std::string memory = "/dev/shm/tolvex-fuzz-XXXXXX";
            if (mkdtemp(memory.data())) {
                std::filesystem::create_directory_symlink(memory, folder_, error);
                if (!error) {
                    memory_ = memory;
                    return;
                }
                std::filesystem::remove(memory, error);
            }
        }
        std::filesystem::create_directories(folder_);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        if (!memory_.empty()) std::filesystem::remove_all(memory_, ignored);
    }
    const std::filesystem::path& Folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    std::filesystem::path memory_;  // the folder the link points to, if any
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
