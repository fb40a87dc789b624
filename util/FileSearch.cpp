// The pure path routines of FileSearch, shared by both builds.
#include "util/FileSearch.h"

#include "base/SysUtils.h"

namespace {

// Our text is UTF-8: a character begins at any byte that is not a continuation byte,
// so a match never starts inside a multi-byte character, and no byte of a multi-byte
// character can be taken for a backslash or a dot.
bool startsCharacter(const std::string& text, size_t position) {
    return (static_cast<unsigned char>(text[position]) & 0xC0) != 0x80;
}

}  // namespace

int PosText(const std::string& sub, const std::string& s, bool ignoreCase) {
    if (sub.empty() || s.empty()) return 0;
    const std::string needle = ignoreCase ? AnsiUpperCase(sub) : sub;
    const std::string haystack = ignoreCase ? AnsiUpperCase(s) : s;
    for (size_t found = haystack.find(needle); found != std::string::npos; found = haystack.find(needle, found + 1))
        if (startsCharacter(haystack, found)) return static_cast<int>(found) + 1;
    return 0;
}

void DelLastDelimiter(std::string& path) {
    if (!path.empty() && path.back() == '\\') path.pop_back();
}

bool MatchExt(const std::string& fileName, const std::string& patterns) {
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) return false;
    const size_t delimiter = fileName.find_last_of("\\:");
    if (delimiter != std::string::npos && delimiter > dot) return false;
    const std::string extension = fileName.substr(dot + 1);
    if (extension.empty()) return false;
    return PosText(extension, patterns, true) != 0;
}
