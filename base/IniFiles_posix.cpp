// Native stand-in for the platform's private-profile functions, keeping the
// properties the program relies on: defaults for what is missing, empty values,
// 2047 bytes at most of a value, new sections appended in the order of the writes,
// CR LF, the ANSI code page until a text it cannot hold turns the file into UTF-16
// LE behind its mark, which is then kept.
#include "base/IniFiles.h"

#include "base/CodePage.h"
#include "base/Files.h"
#include "base/SysUtils.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string_view>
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

// UTF-16 LE as the platform converts it: an unpaired surrogate or a byte that
// starts no well-formed UTF-8 character becomes U+FFFD.
void appendUtf8(char32_t point, std::string& out) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

std::string utf8FromUtf16(std::string_view bytes) {
    std::string text;
    const auto unit = [&](size_t i) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
    };
    const size_t units = bytes.size() / 2;
    for (size_t i = 0; i < units; ++i) {
        const char16_t first = unit(i);
        if (first >= 0xD800 && first < 0xDC00 && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000) {
            appendUtf8(0x10000 + ((first - 0xD800u) << 10) + (unit(i + 1) - 0xDC00u), text);
            ++i;
        } else {
            appendUtf8(first >= 0xD800 && first < 0xE000 ? 0xFFFD : first, text);
        }
    }
    return text;
}

void appendUnit(char32_t unit, std::string& out) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

std::string utf16FromUtf8(const std::string& text) {
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
        if (i + length > text.size() || !codepage::isUtf8(std::string_view(text).substr(i, length))) length = 1;
        char32_t point = length == 1 ? (lead < 0x80 ? lead : 0xFFFD) : lead & (0x3F >> (length - 1));
        for (size_t k = 1; k < length; ++k) point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if (point >= 0x10000) {
            appendUnit(0xD800 + ((point - 0x10000) >> 10), bytes);
            appendUnit(0xDC00 + ((point - 0x10000) & 0x3FF), bytes);
        } else {
            appendUnit(point, bytes);
        }
        i += length;
    }
    return bytes;
}

// A settings file's lines: ANSI bytes in the code page's form, UTF-8 in UTF-16's.
struct Content {
    bool utf16 = false;
    std::vector<std::string> lines;

    // A section, key or value in the lines' form.
    std::string encode(const std::string& text) const { return utf16 ? text : codepage::toAnsi(text); }

    void turnUtf16() {
        if (utf16) return;
        for (std::string& line : lines) line = codepage::fromAnsi(line);
        utf16 = true;
    }

    std::string bytes() const {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        return utf16 ? std::string(kUtf16Mark) + utf16FromUtf8(text) : text;
    }
};

// None when there is no file.
Content readContent(const std::string& path) {
    Content content;
    if (!files::fileExists(path)) return content;
    std::string bytes = files::readAll(path);
    if (bytes.compare(0, kUtf16Mark.size(), kUtf16Mark) == 0) {
        content.utf16 = true;
        bytes = utf8FromUtf16(std::string_view(bytes).substr(kUtf16Mark.size()));
    }
    size_t start = 0;
    while (start < bytes.size()) {
        size_t stop = bytes.find_first_of("\r\n", start);
        if (stop == std::string::npos) stop = bytes.size();
        content.lines.push_back(bytes.substr(start, stop - start));
        if (stop < bytes.size() && bytes[stop] == '\r') ++stop;
        if (stop < bytes.size() && bytes[stop] == '\n') ++stop;
        start = stop;
    }
    return content;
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
    Content content;
    try {
        content = readContent(readPath());
    } catch (const Exception&) {
        return defaultValue;  // an unreadable file reads like a missing one
    }
    const std::vector<std::string>& lines = content.lines;
    std::string value;
    if (findKey(lines, findSection(lines, content.encode(section)), content.encode(key), value) == std::string::npos)
        return defaultValue;
    if (content.utf16) return cutToValueLimit(value);
    if (value.size() > kValueBufferBytes - 1) value.resize(kValueBufferBytes - 1);
    return codepage::fromAnsi(value);
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    if (workingCopy_.empty()) beginWriting();
    holdAnyText(section, key, value);
    try {
        Content content = readContent(workingCopy_);
        const std::string encodedSection = content.encode(section), encodedKey = content.encode(key);
        const std::string line = encodedKey + "=" + content.encode(value);
        std::vector<std::string>& lines = content.lines;
        const SectionRange range = findSection(lines, encodedSection);
        std::string old;
        const size_t at = findKey(lines, range, encodedKey, old);
        if (at != std::string::npos) {
            // The key keeps the spelling it has in the file.
            lines[at] = trim(lines[at].substr(0, lines[at].find('='))) + "=" + content.encode(value);
        } else if (range.first != std::string::npos) {
            size_t insertAt = range.end;
            while (insertAt > range.first && trim(lines[insertAt - 1]).empty()) --insertAt;
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), line);
        } else {
            lines.push_back("[" + encodedSection + "]");
            lines.push_back(line);
        }
        files::writeAllReplacing(workingCopy_, content.bytes());
    } catch (const Exception&) {
        raiseWriteError();
    }
}

// The working copy's lines, converted, in UTF-16 from here on.
void TIniFile::holdAnyText(const std::string& section, const std::string& key, const std::string& value) {
    if (codepage::fitsAnsi(section) && codepage::fitsAnsi(key) && codepage::fitsAnsi(value)) return;
    try {
        Content content = readContent(workingCopy_);
        if (content.utf16) return;
        content.turnUtf16();
        files::writeAllReplacing(workingCopy_, content.bytes());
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
