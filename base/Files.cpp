#include "base/Files.h"

#include "base/SysUtils.h"
#include "base/Texts.h"

#include <algorithm>
#include <new>

namespace files {

std::string readAll(const std::string& path) {
    ReadingFile file(path);
    if (file.openError() != 0 || file.readToEnd() != 0)
        throw EFOpenError(Format(LoadStr(IDS_CANNOT_OPEN_FILE), {path}));
    return file.takeBytes();
}

size_t readAllInto(const std::string& path, const std::function<char*(size_t)>& room,
                   const std::function<void()>& betweenPieces, size_t piece) {
    ReadingFile file(path);
    int error = file.openError();
    size_t size = 0;
    // One read for the size the file has, and one more that finds its end.
    for (size_t capacity = file.sizeLeft() + 1; error == 0 && !file.ended();
         capacity = size + std::max<size_t>(size, 65536)) {
        char* bytes = room(capacity);
        if (!bytes) throw std::bad_alloc();
        while (error == 0 && !file.ended() && size < capacity) {
            if (betweenPieces) betweenPieces();
            size_t count = 0;
            error = file.readInto(bytes + size, std::min(capacity - size, piece), count);
            size += count;
        }
    }
    if (error != 0) throw EFOpenError(Format(LoadStr(IDS_CANNOT_OPEN_FILE), {path}));
    return size;
}

int ReadingFile::readUntilAny(std::string_view stopBytes) {
    constexpr size_t kPiece = 4096;
    for (size_t searched = bytes_.size(); !ended_; searched = bytes_.size()) {
        if (const int error = readPiece(kPiece)) return error;
        if (bytes_.find_first_of(stopBytes, searched) != std::string::npos) break;
    }
    return 0;
}

ReplacingFile::~ReplacingFile() {
    if (!finished_) abandon();
}

void ReplacingFile::fail() {
    abandon();
    finished_ = true;  // nothing left to clean up
    throw EFCreateError(Format(LoadStr(IDS_CANNOT_CREATE_FILE), {path_}));
}

void writeAllReplacing(const std::string& path, const std::string& bytes) {
    ReplacingFile file(path);
    file.write(bytes);
    file.commit();
}

}  // namespace files
