// The code page and the user's locale of the running system.
#include "base/AnsiTables.h"
#include "base/CodePage.h"
#include "base/SysUtils.h"

#include <windows.h>

#include <cstdint>

namespace codepage {
namespace {

std::wstring toWide(std::string_view bytes, UINT codePage) {
    if (bytes.empty()) return {};
    const int length = MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(), length);
    return wide;
}

std::string fromWide(const std::wstring& wide, UINT codePage) {
    if (wide.empty()) return {};
    const int length =
        WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), length, nullptr,
                        nullptr);
    return bytes;
}

// Into the ANSI code page without best-fit mapping: a character without a form of
// its own becomes "?", never a look-alike such as "e" for "é". usedDefault tells
// whether that happened.
std::string wideToAnsi(const std::wstring& wide, bool& usedDefault) {
    BOOL defaulted = FALSE;
    usedDefault = false;
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()), bytes.data(), length,
                        nullptr, &defaulted);
    usedDefault = defaulted != FALSE;
    return bytes;
}

// Well-formed UTF-8 decoded here: the platform's conversion takes two calls, one to
// measure and one to convert, and costs more than the rest of adding a list entry.
// False for anything else, which the platform converts with its own replacements.
bool decodeUtf8(const std::string& utf8, std::wstring& wide) {
    if (!isUtf8(utf8)) return false;
    wide.resize(utf8.size());
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* const end = in + utf8.size();
    wchar_t* out = wide.data();
    while (in < end) {
        const unsigned char lead = *in;
        if (lead < 0x80) {
            *out++ = lead;
            ++in;
        } else if (lead < 0xE0) {
            *out++ = static_cast<wchar_t>((lead & 0x1F) << 6 | (in[1] & 0x3F));
            in += 2;
        } else if (lead < 0xF0) {
            *out++ = static_cast<wchar_t>((lead & 0x0F) << 12 | (in[1] & 0x3F) << 6 | (in[2] & 0x3F));
            in += 3;
        } else {
            const uint32_t point =
                ((lead & 0x07u) << 18 | (in[1] & 0x3Fu) << 12 | (in[2] & 0x3Fu) << 6 | (in[3] & 0x3Fu)) - 0x10000;
            *out++ = static_cast<wchar_t>(0xD800 | point >> 10);
            *out++ = static_cast<wchar_t>(0xDC00 | (point & 0x3FF));
            in += 4;
        }
    }
    wide.resize(static_cast<size_t>(out - wide.data()));
    return true;
}

// The reverse, for text without unpaired surrogates; false for anything else.
bool encodeUtf8(const std::wstring& wide, std::string& utf8) {
    utf8.resize(wide.size() * 3);
    auto* out = reinterpret_cast<unsigned char*>(utf8.data());
    for (size_t i = 0; i < wide.size(); ++i) {
        const uint32_t unit = wide[i];
        if (unit < 0x80) {
            *out++ = static_cast<unsigned char>(unit);
        } else if (unit < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | unit >> 6);
            *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        } else if (unit < 0xD800 || unit >= 0xE000) {
            *out++ = static_cast<unsigned char>(0xE0 | unit >> 12);
            *out++ = static_cast<unsigned char>(0x80 | (unit >> 6 & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (unit & 0x3F));
        } else {
            const uint32_t low = i + 1 < wide.size() ? wide[i + 1] : 0;
            if (unit >= 0xDC00 || low < 0xDC00 || low >= 0xE000) return false;
            const uint32_t point = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
            *out++ = static_cast<unsigned char>(0xF0 | point >> 18);
            *out++ = static_cast<unsigned char>(0x80 | (point >> 12 & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (point >> 6 & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (point & 0x3F));
            ++i;
        }
    }
    utf8.resize(static_cast<size_t>(out - reinterpret_cast<unsigned char*>(utf8.data())));
    return true;
}

}  // namespace

int ansiCodePage() { return static_cast<int>(GetACP()); }
std::wstring widen(const std::string& utf8) {
    std::wstring wide;
    return decodeUtf8(utf8, wide) ? wide : toWide(utf8, CP_UTF8);
}
std::string narrow(const std::wstring& wide) {
    std::string utf8;
    return encodeUtf8(wide, utf8) ? utf8 : fromWide(wide, CP_UTF8);
}
std::string toAnsi(const std::string& utf8) {
    std::string ansi;
    bool usedDefault = false;
    return tableToAnsi(utf8, ansi) ? ansi : wideToAnsi(widen(utf8), usedDefault);
}

bool fitsAnsi(const std::string& utf8) {
    std::string ansi;
    bool usedDefault = false;
    if (tableToAnsi(utf8, ansi)) return true;
    wideToAnsi(widen(utf8), usedDefault);
    return !usedDefault && isUtf8(utf8);
}

void appendAnsiLines(const std::string* first, const std::string* last, std::string& ansi) {
    if (tableAppendLines(first, last, ansi)) return;
    std::string text;
    for (const std::string* line = first; line != last; ++line) text += *line + "\r\n";
    ansi += toAnsi(text);
}

std::string fromAnsi(const std::string& ansi) {
    std::string utf8;
    return tableFromAnsi(ansi, utf8) ? utf8 : narrow(toWide(ansi, CP_ACP));
}

void appendLinesFromAnsi(std::string_view ansi, std::vector<std::string>& lines) {
    tableAppendLinesFromAnsi(ansi, lines, [](std::string_view line) { return narrow(toWide(line, CP_ACP)); });
}

}  // namespace codepage

std::string AnsiUpperCase(const std::string& text) {
    const std::wstring wide = codepage::widen(text);
    if (wide.empty()) return text;
    std::wstring upper(wide.size() * 2 + 1, L'\0');
    const int length =
        LCMapStringEx(LOCALE_NAME_USER_DEFAULT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()),
                      upper.data(), static_cast<int>(upper.size()), nullptr, nullptr, 0);
    upper.resize(static_cast<size_t>(length > 0 ? length : 0));
    return codepage::narrow(upper);
}

int AnsiCompareText(const std::string& a, const std::string& b) {
    const std::wstring wa = codepage::widen(a), wb = codepage::widen(b);
    const int result =
        CompareStringEx(LOCALE_NAME_USER_DEFAULT, NORM_IGNORECASE, wa.data(), static_cast<int>(wa.size()), wb.data(),
                        static_cast<int>(wb.size()), nullptr, nullptr, 0);
    return result - CSTR_EQUAL;
}
