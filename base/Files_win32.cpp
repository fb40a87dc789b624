#include "base/CodePage.h"
#include "base/Files.h"
#include "base/SysUtils.h"
#include "base/Texts.h"

#include <windows.h>

#include <algorithm>

namespace files {
namespace {

HANDLE asHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
intptr_t fromHandle(HANDLE handle) { return reinterpret_cast<intptr_t>(handle); }
constexpr DWORD kLargestPiece = 1u << 30;

// A temporary name beside the target, unique to this process.
std::wstring temporaryPathFor(const std::wstring& path) {
    return path + L".~" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
}

// Moves the new file over the old one. A file that another program holds open
// for reading (with delete sharing, as ReadingFile does) cannot be renamed over,
// but it can be replaced, which moves the old file aside under the reader. One
// held without delete sharing cannot be replaced either: it is not tried then, as
// a failed replacement may leave its own temporary file behind.
bool moveOver(const std::wstring& from, const std::wstring& to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    if (GetLastError() != ERROR_ACCESS_DENIED) return false;
    const HANDLE old = CreateFileW(to.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (old == INVALID_HANDLE_VALUE) return false;
    CloseHandle(old);
    return ReplaceFileW(to.c_str(), from.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
}

}  // namespace

ReadingFile::ReadingFile(const std::string& path)
    : path_(path),
      // Delete sharing lets a writer move its new file over this one meanwhile: a
      // reader (a starting preview, a virus scanner) must not make a save fail.
      handle_(
          fromHandle(CreateFileW(codepage::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr))) {
    if (asHandle(handle_) == INVALID_HANDLE_VALUE) openError_ = static_cast<int>(GetLastError());
}

ReadingFile::~ReadingFile() {
    if (openError_ == 0) CloseHandle(asHandle(handle_));
}

int ReadingFile::readPiece(size_t size) {
    if (openError_ != 0) return openError_;
    const size_t start = bytes_.size();
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(size, kLargestPiece));
    bytes_.resize(start + piece);
    DWORD n = 0;
    const BOOL ok = ReadFile(asHandle(handle_), bytes_.data() + start, piece, &n, nullptr);
    bytes_.resize(start + (ok ? n : 0));
    if (!ok) return static_cast<int>(GetLastError());
    ended_ = n == 0;
    return 0;
}

int ReadingFile::readInto(char* into, size_t size, size_t& count) {
    count = 0;
    if (openError_ != 0) return openError_;
    DWORD n = 0;
    if (!ReadFile(asHandle(handle_), into, static_cast<DWORD>(std::min<size_t>(size, kLargestPiece)), &n, nullptr))
        return static_cast<int>(GetLastError());
    count = n;
    ended_ = n == 0;
    return 0;
}

size_t ReadingFile::sizeLeft() const {
    LARGE_INTEGER size{}, position{};
    if (openError_ != 0 || !GetFileSizeEx(asHandle(handle_), &size) ||
        !SetFilePointerEx(asHandle(handle_), LARGE_INTEGER{}, &position, FILE_CURRENT))
        return 0;
    return static_cast<size_t>(std::max<LONGLONG>(size.QuadPart - position.QuadPart, 0));
}

int ReadingFile::readToEnd() {
    if (openError_ != 0) return openError_;
    LARGE_INTEGER size{}, position{};
    if (!GetFileSizeEx(asHandle(handle_), &size) ||
        !SetFilePointerEx(asHandle(handle_), LARGE_INTEGER{}, &position, FILE_CURRENT))
        return static_cast<int>(GetLastError());
    // One read for what is left, then on until the end in case the file grew.
    size_t piece = static_cast<size_t>(std::max<LONGLONG>(size.QuadPart - position.QuadPart, 0)) + 1;
    while (!ended_) {
        const size_t before = bytes_.size();
        if (const int error = readPiece(piece)) return error;
        piece = nextPiece(piece, bytes_.size() - before);
    }
    return 0;
}

ReplacingFile::ReplacingFile(const std::string& path) : path_(path), handle_(fromHandle(INVALID_HANDLE_VALUE)) {
    const std::wstring target = codepage::widen(path);
    temporary_ = codepage::narrow(temporaryPathFor(target));
    // Windows refuses to replace a read-only file; checking first gives the same
    // answer on file systems that would let the rename through.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        throw EFCreateError(Format(LoadStr(IDS_CANNOT_CREATE_FILE), {path}));
    handle_ = fromHandle(CreateFileW(codepage::widen(temporary_).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (asHandle(handle_) == INVALID_HANDLE_VALUE) fail();
}

void ReplacingFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<size_t>(bytes.size(), kLargestPiece));
        DWORD done = 0;
        if (!WriteFile(asHandle(handle_), bytes.data(), piece, &done, nullptr) || done == 0) fail();
        bytes.remove_prefix(done);
    }
}

void ReplacingFile::commit() {
    const bool flushed = FlushFileBuffers(asHandle(handle_));
    CloseHandle(asHandle(handle_));
    handle_ = fromHandle(INVALID_HANDLE_VALUE);
    if (!flushed || !moveOver(codepage::widen(temporary_), codepage::widen(path_))) fail();
    finished_ = true;
}

void ReplacingFile::abandon() {
    if (asHandle(handle_) != INVALID_HANDLE_VALUE) CloseHandle(asHandle(handle_));
    handle_ = fromHandle(INVALID_HANDLE_VALUE);
    DeleteFileW(codepage::widen(temporary_).c_str());
}

bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(codepage::widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool deleteFile(const std::string& path) { return DeleteFileW(codepage::widen(path).c_str()) != 0; }

}  // namespace files
