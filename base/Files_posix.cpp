#include "base/Files.h"
#include "base/SysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace files {
namespace {

// The Windows error codes for the errno values that have one.
int systemErrorCode(int error) {
    switch (error) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: return 4;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    default: return 1000 + error;
    }
}

// Opens for reading; a folder is refused, as CreateFile refuses it.
int openForReading(const std::string& path, int& error) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode)) return fd;
    error = systemErrorCode(fd < 0 ? errno : EISDIR);
    if (fd >= 0) ::close(fd);
    return -1;
}

}  // namespace

ReadingFile::ReadingFile(const std::string& path) : path_(path) {
    int error = 0;
    handle_ = openForReading(path, error);
    openError_ = error;
}

ReadingFile::~ReadingFile() {
    if (openError_ == 0) ::close(static_cast<int>(handle_));
}

int ReadingFile::readPiece(size_t size) {
    if (openError_ != 0) return openError_;
    const size_t start = bytes_.size();
    bytes_.resize(start + size);
    const ssize_t n = ::read(static_cast<int>(handle_), bytes_.data() + start, size);
    bytes_.resize(start + static_cast<size_t>(n > 0 ? n : 0));
    if (n < 0) return systemErrorCode(errno);
    ended_ = n == 0;
    return 0;
}

int ReadingFile::readInto(char* into, size_t size, size_t& count) {
    count = 0;
    if (openError_ != 0) return openError_;
    const ssize_t n = ::read(static_cast<int>(handle_), into, size);
    if (n < 0) return systemErrorCode(errno);
    count = static_cast<size_t>(n);
    ended_ = n == 0;
    return 0;
}

size_t ReadingFile::sizeLeft() const {
    struct stat info {};
    if (openError_ != 0 || ::fstat(static_cast<int>(handle_), &info) != 0) return 0;
    const off_t position = ::lseek(static_cast<int>(handle_), 0, SEEK_CUR);
    return position >= 0 && info.st_size > position ? static_cast<size_t>(info.st_size - position) : 0;
}

int ReadingFile::readToEnd() {
    struct stat info {};
    size_t piece = openError_ == 0 && ::fstat(static_cast<int>(handle_), &info) == 0
                       ? static_cast<size_t>(info.st_size) + 1
                       : 65536;
    while (!ended_) {
        const size_t before = bytes_.size();
        if (const int error = readPiece(piece)) return error;
        piece = nextPiece(piece, bytes_.size() - before);
    }
    return 0;
}

ReplacingFile::ReplacingFile(const std::string& path)
    : path_(path), temporary_(path + ".~tmp"), handle_(::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
    if (handle_ < 0) fail();
}

void ReplacingFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
        if (n <= 0) fail();
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void ReplacingFile::commit() {
    const bool flushed = ::fsync(static_cast<int>(handle_)) == 0;
    const bool closed = ::close(static_cast<int>(handle_)) == 0;
    handle_ = -1;
    if (!flushed || !closed || ::rename(temporary_.c_str(), path_.c_str()) != 0) fail();
    finished_ = true;
}

void ReplacingFile::abandon() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = -1;
    ::unlink(temporary_.c_str());
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool deleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace files
