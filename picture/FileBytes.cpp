#include "picture/FileBytes.h"

#include "base/Files.h"
#include "base/SysUtils.h"
#include "picture/PictureRows.h"

#include <cstdint>

namespace {

struct TooLarge {};

}  // namespace

std::shared_ptr<const FileBytes> FileBytes::Read(const std::string& path, size_t largest) {
    auto file = std::make_shared<FileBytes>();
    PixelMemory& memory = file->memory_;
    try {
        // The first room asked for is the file's size and one byte more, which finds
        // its end; more is asked for only when the file grew while it was read.
        bool first = true;
        const auto room = [&memory, &first, largest](size_t size) {
            if (first && size - 1 > largest) throw TooLarge{};
            first = false;
            constexpr size_t kPixel = sizeof(uint32_t);
            return reinterpret_cast<char*>(memory.Grow((size + kPixel - 1) / kPixel, SIZE_MAX));
        };
        // In pieces, so that a reading told to stop ends between two of them: a large
        // file takes long to read where fresh memory is costly.
        const auto stopWhenTold = [] {
            if (ReadingCancel::Requested()) throw Exception("");
        };
        file->size_ = files::readAllInto(path, room, stopWhenTold, kReadPiece);
    } catch (const TooLarge&) {
        return nullptr;
    }
    if (file->size_ > largest) return nullptr;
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
