#include "base/IniFiles.h"

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/Handles.h"
#include "base/SysUtils.h"

#include <windows.h>

#include <atomic>

namespace {

// The platform reads values into a 2048-byte buffer.
constexpr size_t kValueBufferBytes = 2048;

// A name beside the settings file, unique to this object: the platform caches
// profiles by name, so a name is never used for two different contents.
std::string workingCopyPathFor(const std::string& fileName) {
    static std::atomic<unsigned> counter{0};
    return fileName + ".~" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter) + ".tmp";
}

bool startsWithUtf16Mark(const std::string& path) {
    FileHandle file(CreateFileW(codepage::widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    char mark[2] = {};
    DWORD read = 0;
    return ReadFile(file.get(), mark, sizeof mark, &read, nullptr) && read == sizeof mark &&
           std::string_view(mark, read) == kUtf16Mark;
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    // A double-byte character takes one wide unit and two bytes: this many units
    // always hold the 2047 bytes that the platform's byte buffer would.
    std::wstring buffer(kValueBufferBytes, L'\0');
    const DWORD length = GetPrivateProfileStringW(
        codepage::widen(section).c_str(), codepage::widen(key).c_str(), codepage::widen(defaultValue).c_str(),
        buffer.data(), static_cast<DWORD>(buffer.size()), codepage::widen(readPath()).c_str());
    buffer.resize(length);
    return cutToValueLimit(codepage::narrow(buffer));
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (workingCopy_.empty()) beginWriting();
    holdAnyText(section, key, value);
    if (!WritePrivateProfileStringW(codepage::widen(section).c_str(), codepage::widen(key).c_str(),
                                    codepage::widen(value).c_str(), codepage::widen(workingCopy_).c_str()))
        raiseWriteError();
}

// The working copy starts as a copy of the file; when there is no file, the first
// write creates it, so that a new file is laid out by the platform itself.
void TIniFile::beginWriting() {
    const std::wstring target = codepage::widen(fileName_);
    const std::string copy = workingCopyPathFor(fileName_);
    const std::wstring wideCopy = codepage::widen(copy);
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        // Windows refuses to replace a read-only file, so its writes could never land.
        if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) raiseWriteError();
        if (!CopyFileW(target.c_str(), wideCopy.c_str(), FALSE)) {
            DeleteFileW(wideCopy.c_str());
            raiseWriteError();
        }
    } else {
        DeleteFileW(wideCopy.c_str());
    }
    workingCopy_ = copy;
}

// The platform writes a file in the form it has: a file that starts with the mark
// gets its writes in UTF-16. The converted copy takes a new name, so that the
// platform's cache of the old one is never taken for it.
void TIniFile::holdAnyText(const std::string& section, const std::string& key, const std::string& value) {
    if (codepage::fitsAnsi(section) && codepage::fitsAnsi(key) && codepage::fitsAnsi(value)) return;
    const std::wstring oldCopy = codepage::widen(workingCopy_);
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, oldCopy.c_str());  // the platform's cache to disk
    std::string bytes;
    if (GetFileAttributesW(oldCopy.c_str()) != INVALID_FILE_ATTRIBUTES) {
        if (startsWithUtf16Mark(workingCopy_)) return;
        try {
            bytes = files::readAll(workingCopy_);
        } catch (const Exception&) {
            raiseWriteError();
        }
    }
    const std::wstring text = codepage::widen(codepage::fromAnsi(bytes));
    std::string utf16(kUtf16Mark);
    utf16.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
    const std::string copy = workingCopyPathFor(fileName_);
    try {
        files::writeAllReplacing(copy, utf16);
    } catch (const Exception&) {
        DeleteFileW(codepage::widen(copy).c_str());
        raiseWriteError();
    }
    DeleteFileW(oldCopy.c_str());
    workingCopy_ = copy;
}

bool TIniFile::commit() {
    const std::wstring copy = codepage::widen(workingCopy_);
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, copy.c_str());  // the platform's cache to disk
    if (GetFileAttributesW(copy.c_str()) == INVALID_FILE_ATTRIBUTES) {
        workingCopy_.clear();  // no write reached the disk: nothing to put in place
        return true;
    }
    {
        FileHandle file(CreateFileW(copy.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) FlushFileBuffers(file.get());
    }
    const bool done = MoveFileExW(copy.c_str(), codepage::widen(fileName_).c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    if (done) workingCopy_.clear();
    return done;
}

void TIniFile::discardWorkingCopy() {
    if (workingCopy_.empty()) return;
    DeleteFileW(codepage::widen(workingCopy_).c_str());
    workingCopy_.clear();
}
