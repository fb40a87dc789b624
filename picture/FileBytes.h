// A whole file's bytes, read into pixel memory that goes back to be reused when the
// last holder lets go of it: a slideshow then reads each file into memory already
// in place. Or bytes handed over as a string.
#pragma once

#include "picture/PixelMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class FileBytes {
public:
    // Raises as files::readAll does.
    static std::shared_ptr<const FileBytes> Read(const std::string& path);
    static std::shared_ptr<const FileBytes> Of(std::string bytes);

    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    std::string_view view() const { return {reinterpret_cast<const char*>(data_), size_}; }

private:
    PixelMemory memory_;
    std::string bytes_;
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
};
