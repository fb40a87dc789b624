// Native stand-ins for the code page and the locale: iconv for the conversions,
// and a simple case mapping (ASCII, Latin-1 and full-width Latin letters) in place
// of the Windows user locale. Only the Windows build uses the real locale.
#include "base/CodePage.h"
#include "base/LineSplit.h"
#include "base/SysUtils.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

namespace codepage {
namespace {

int currentCodePage = 932;

std::string iconvName(int codePage) {
    switch (codePage) {
    case 65001: return "UTF-8";
    case 20127: return "ASCII";
    default: return "CP" + std::to_string(codePage);
    }
}

// The bytes a character takes in well-formed UTF-8 at `bytes`, and the UTF-16 units
// it takes on Windows; a byte that starts no well-formed character stands alone and
// is one unit (the platform's U+FFFD).
void measureUtf8(const char* bytes, size_t left, size_t& length, int& units) {
    const auto lead = static_cast<unsigned char>(bytes[0]);
    length = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
    if (length > left || !isUtf8(std::string_view(bytes, length))) length = 1;
    units = length == 4 ? 2 : 1;
}

// `exact` turns false when a character had no form in the target. Such a character
// becomes "?" as on Windows: one for every UTF-16 unit it takes when converted from
// UTF-8, one for every byte otherwise.
std::string convert(const std::string& text, const std::string& from, const std::string& to, bool* exact = nullptr) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no conversion " + from + " to " + to);
    std::string result;
    std::vector<char> buffer(4 * text.size() + 16);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* out = buffer.data();
        size_t outLeft = buffer.size();
        const size_t rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        result.append(buffer.data(), out);
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            size_t length = 1;
            int units = 1;
            if (from == "UTF-8") measureUtf8(in, inLeft, length, units);
            result.append(static_cast<size_t>(units), '?');
            in += length;
            inLeft -= length;
            if (exact) *exact = false;
        }
    }
    iconv_close(cd);
    return result;
}

char32_t decodeUtf8(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (i + length > s.size() || lead >= 0xF8 || (lead >= 0x80 && lead < 0xC0)) length = 1;
    char32_t cp = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (int k = 1; k < length; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
    i += length;
    return cp;
}

void encodeUtf8(char32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;  // Latin-1 letters
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;         // full-width a to z
    return c;
}

}  // namespace

int ansiCodePage() { return currentCodePage; }
void setAnsiCodePage(int codePage) { currentCodePage = codePage; }

std::string toAnsi(const std::string& utf8) { return convert(utf8, "UTF-8", iconvName(currentCodePage)); }
bool fitsAnsi(const std::string& utf8) {
    bool exact = true;
    convert(utf8, "UTF-8", iconvName(currentCodePage), &exact);
    return exact;
}
std::string fromAnsi(const std::string& ansi) { return convert(ansi, iconvName(currentCodePage), "UTF-8"); }

void appendAnsiLines(const std::string* first, const std::string* last, std::string& ansi) {
    std::string text;
    for (const std::string* line = first; line != last; ++line) {
        text += *line;
        text += "\r\n";
    }
    ansi += toAnsi(text);
}

void appendLinesFromAnsi(std::string_view ansi, std::vector<std::string>& lines) {
    forEachLine(ansi, [&](std::string_view line) { lines.push_back(fromAnsi(std::string(line))); });
}

}  // namespace codepage

std::string AnsiUpperCase(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size();) codepage::encodeUtf8(codepage::upper(codepage::decodeUtf8(text, i)), result);
    return result;
}

int AnsiCompareText(const std::string& a, const std::string& b) {
    const std::string ua = AnsiUpperCase(a), ub = AnsiUpperCase(b);
    return ua < ub ? -1 : ua > ub ? 1 : 0;
}
