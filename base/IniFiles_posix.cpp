// Native stand-in for the platform's private-profile functions, keeping the
// properties the program relies on: defaults for what is missing, empty values,
// 2047 bytes at most of a value, new sections appended in the order of the writes,
// ANSI code page and CR LF.
#include "base/IniFiles.h"

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <vector>

namespace {

constexpr size_t kValueBufferBytes = 2048;

std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool sameAscii(const std::string& a, const std::string& b) { return UpperCase(a) == UpperCase(b); }

// The file's lines in the ANSI code page; none when there is no file.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    if (!files::fileExists(path)) return lines;
    const std::string bytes = files::readAll(path);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t stop = bytes.find_first_of("\r\n", start);
        if (stop == std::string::npos) stop = bytes.size();
        lines.push_back(bytes.substr(start, stop - start));
        if (stop < bytes.size() && bytes[stop] == '\r') ++stop;
        if (stop < bytes.size() && bytes[stop] == '\n') ++stop;
        start = stop;
    }
    return lines;
}

bool isSection(const std::string& line, std::string& name) {
    const std::string text = trim(line);
    if (text.empty() || text[0] != '[') return false;
    const size_t close = text.find(']');
    name = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    return true;
}

bool isKey(const std::string& line, std::string& key, std::string& value) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    key = trim(line.substr(0, equals));
    value = trim(line.substr(equals + 1));
    return true;
}

// Where a section's lines are: [first, end) after its section line; first is npos
// when the section is missing.
struct SectionRange {
    size_t first = std::string::npos;
    size_t end = 0;
};

SectionRange findSection(const std::vector<std::string>& lines, const std::string& section) {
    SectionRange range;
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!isSection(lines[i], name)) continue;
        if (range.first != std::string::npos) {
            range.end = i;
            return range;
        }
        if (sameAscii(name, section)) range.first = i + 1;
    }
    range.end = lines.size();
    return range;
}

size_t findKey(const std::vector<std::string>& lines, const SectionRange& range, const std::string& key,
               std::string& value) {
    if (range.first == std::string::npos) return std::string::npos;
    std::string name;
    for (size_t i = range.first; i < range.end; ++i)
        if (isKey(lines[i], name, value) && sameAscii(name, key)) return i;
    return std::string::npos;
}

std::string workingCopyPathFor(const std::string& fileName) {
    static std::atomic<unsigned> counter{0};
    return fileName + ".~" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& defaultValue) const {
    std::vector<std::string> lines;
    try {
        lines = readLines(readPath());
    } catch (const Exception&) {
        return defaultValue;  // an unreadable file reads like a missing one
    }
    std::string value;
    if (findKey(lines, findSection(lines, codepage::toAnsi(section)), codepage::toAnsi(key), value) ==
        std::string::npos)
        return defaultValue;
    if (value.size() > kValueBufferBytes - 1) value.resize(kValueBufferBytes - 1);
    return codepage::fromAnsi(value);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (workingCopy_.empty()) beginWriting();
    const std::string ansiSection = codepage::toAnsi(section), ansiKey = codepage::toAnsi(key);
    const std::string line = ansiKey + "=" + codepage::toAnsi(value);
    try {
        std::vector<std::string> lines = readLines(workingCopy_);
        const SectionRange range = findSection(lines, ansiSection);
        std::string old;
        const size_t at = findKey(lines, range, ansiKey, old);
        if (at != std::string::npos) {
            lines[at] = line;
        } else if (range.first != std::string::npos) {
            size_t insertAt = range.end;
            while (insertAt > range.first && trim(lines[insertAt - 1]).empty()) --insertAt;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
        } else {
            lines.push_back("[" + ansiSection + "]");
            lines.push_back(line);
        }
        std::string bytes;
        for (const std::string& text : lines) bytes += text + "\r\n";
        files::writeAllReplacing(workingCopy_, bytes);
    } catch (const Exception&) {
        raiseWriteError();
    }
}

void TIniFile::beginWriting() {
    struct stat info {};
    const std::string copy = workingCopyPathFor(fileName_);
    if (::stat(fileName_.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode) || !(info.st_mode & S_IWUSR)) raiseWriteError();
        try {
            files::writeAllReplacing(copy, files::readAll(fileName_));
        } catch (const Exception&) {
            raiseWriteError();
        }
    } else {
        ::unlink(copy.c_str());
    }
    workingCopy_ = copy;
}

bool TIniFile::commit() {
    if (!files::fileExists(workingCopy_)) {
        workingCopy_.clear();
        return true;
    }
    const bool done = std::rename(workingCopy_.c_str(), fileName_.c_str()) == 0;
    if (done) workingCopy_.clear();
    return done;
}

void TIniFile::discardWorkingCopy() {
    if (workingCopy_.empty()) return;
    ::unlink(workingCopy_.c_str());
    workingCopy_.clear();
}
