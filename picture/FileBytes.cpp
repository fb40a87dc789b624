#include "picture/FileBytes.h"

#include "base/Files.h"

#include <cstdint>

std::shared_ptr<const FileBytes> FileBytes::Read(const std::string& path) {
    auto file = std::make_shared<FileBytes>();
    PixelMemory& memory = file->memory_;
    file->size_ = files::readAllInto(path, [&memory](size_t size) {
        constexpr size_t kPixel = sizeof(uint32_t);
        return reinterpret_cast<char*>(memory.Grow((size + kPixel - 1) / kPixel, SIZE_MAX));
    });
    file->data_ = reinterpret_cast<const uint8_t*>(memory.Pixels());
    return file;
}

std::shared_ptr<const FileBytes> FileBytes::Of(std::string bytes) {
    auto file = std::make_shared<FileBytes>();
    file->bytes_ = std::move(bytes);
    file->data_ = reinterpret_cast<const uint8_t*>(file->bytes_.data());
    file->size_ = file->bytes_.size();
    return file;
}
