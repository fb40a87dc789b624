/*
 * Does whole-file work through Win32 handles, widening each UTF-8 path before a call. Transfers
 * run in loops that carry on after partial reads and writes. A save fills a temporary file beside
 * the target, flushes it and moves it over the old file; on failure the temporary is deleted and
 * an exception raised. readUntilAny returns the system's error code instead of raising one.
 */
#include "vcl/CodePage.h"
#include "vcl/Files.h"
#include "vcl/Handles.h"
#include "vcl/SysUtils.h"

#include <windows.h>

#include <algorithm>
#include <string_view>

namespace files {
namespace {

bool writeFully(HANDLE file, const std::string& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        // WriteFile takes a 32-bit count, so one call gets at most 1 << 30 bytes: 2.5 GiB go out
        // as 1, 1 and 0.5 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 30));
        DWORD done = 0;
        // A successful call that wrote nothing counts as failure, or the loop would never end.
        if (!WriteFile(file, bytes.data() + written, chunk, &done, nullptr) || done == 0) return false;
        written += done;
    }
    return true;
}

// A temporary name beside the target, unique to this process.
std::wstring temporaryPathFor(const std::wstring& path) {
    // In process 1234, "a.txt" gives "a.txt.~1234.tmp"; staying in the same folder lets the later
    // move be a plain rename.
    return path + L".~" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
}

}  // namespace

std::string readAll(const std::string& path) {
    FileHandle file(CreateFileW(codepage::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    if (!file || !GetFileSizeEx(file.get(), &size)) throw EFOpenError(Format("ファイル %s は開けません", {path}));
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        if (!ReadFile(file.get(), bytes.data() + done, chunk, &n, nullptr))
            throw EFOpenError(Format("ファイル %s は開けません", {path}));
        if (n == 0) break;  // the file shrank meanwhile
        done += n;
    }
    // Cuts off the zero bytes left over when fewer bytes arrived than the size promised; growth
    // after the size was taken is not read.
    bytes.resize(done);
    return bytes;
}

int readUntilAny(const std::string& path, const std::string& stopBytes, std::string& bytes) {
    bytes.clear();
    FileHandle file(CreateFileW(codepage::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return static_cast<int>(GetLastError());
    char buffer[4096];
    for (;;) {
        DWORD n = 0;
        // The return value is computed before the local handle is destroyed, so closing it cannot
        // change the error code.
        if (!ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr)) return static_cast<int>(GetLastError());
        if (n == 0) return 0;
        const std::string_view chunk(buffer, n);
        const size_t stop = chunk.find_first_of(stopBytes);
        bytes.append(chunk.substr(0, stop));
        if (stop != std::string_view::npos) return 0;
    }
}

void writeAllReplacing(const std::string& path, const std::string& bytes) {
    const std::wstring target = codepage::widen(path);
    const std::wstring temporary = temporaryPathFor(target);
    // Windows refuses to replace a read-only file; checking first gives the same
    // answer on file systems that would let the rename through.
    const DWORD attributes = GetFileAttributesW(target.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so it is tested before the read-only bit;
    // otherwise a target that does not exist yet would look read-only.
    bool ok = attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
    if (ok) {
        // The block ends the handle's life before the move: a file opened with share mode 0 cannot
        // be renamed while it is open.
        FileHandle file(CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        ok = file && writeFully(file.get(), bytes) && FlushFileBuffers(file.get());
    }
    ok = ok && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) {
        DeleteFileW(temporary.c_str());
        throw EFCreateError(Format("ファイル %s を作成できません", {path}));
    }
}

bool fileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(codepage::widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool deleteFile(const std::string& path) { return DeleteFileW(codepage::widen(path).c_str()) != 0; }

}  // namespace files
