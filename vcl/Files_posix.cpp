/*
 * Reads, replaces, tests and deletes whole files through POSIX calls. Reads gather fixed-size
 * chunks into a string until the end or an error. A save fills a sibling temporary file and
 * renames it over the target. Failures leave as exceptions, a numeric code or a bool, depending on
 * the function, and no state is shared between calls.
 */
#include "vcl/Files.h"
#include "vcl/SysUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace files {
namespace {

bool writeFully(int fd, const std::string& bytes) {
    // write may take only part of the data, so the loop resumes after the bytes already accepted;
    // empty content makes no call and succeeds.
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string readAll(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat info {};
    // A folder can be opened read-only, so its mode is tested here; fstat is reached only with a
    // valid descriptor.
    if (fd < 0 || ::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        if (fd >= 0) ::close(fd);
        throw EFOpenError(Format("ファイル %s は開けません", {path}));
    }
    std::string bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));  // one allocation, no copies as it grows
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0) throw EFOpenError(Format("ファイル %s は開けません", {path}));
    return bytes;
}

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
    // The offset keeps unlisted errors apart from the codes above: EIO, 5 on Linux, becomes 1005
    // instead of passing for access denied.
    default: return 1000 + error;
    }
}

}  // namespace

int readUntilAny(const std::string& path, const std::string& stopBytes, std::string& bytes) {
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return systemErrorCode(errno);
    char buffer[4096];
    int result = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // errno is converted before close can overwrite it; bytes gathered earlier stay in the
        // output.
        if (n < 0) result = systemErrorCode(errno);
        if (n <= 0) break;
        const std::string_view chunk(buffer, static_cast<size_t>(n));
        // With ";" as stop byte, "ab;c" gives 2 and keeps "ab"; npos makes substr take the whole
        // chunk.
        const size_t stop = chunk.find_first_of(stopBytes);
        bytes.append(chunk.substr(0, stop));
        if (stop != std::string_view::npos) break;
    }
    ::close(fd);
    return result;
}

void writeAllReplacing(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".~tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    bool ok = fd >= 0 && writeFully(fd, bytes) && ::fsync(fd) == 0;
    if (fd >= 0) ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        throw EFCreateError(Format("ファイル %s を作成できません", {path}));
    }
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool deleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace files
