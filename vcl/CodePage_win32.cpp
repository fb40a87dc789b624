// The code page and the user's locale of the running system.
#include "vcl/AnsiTables.h"
#include "vcl/CodePage.h"
#include "vcl/SysUtils.h"

#include <windows.h>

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

}  // namespace

int ansiCodePage() { return static_cast<int>(GetACP()); }
std::wstring widen(const std::string& utf8) { return toWide(utf8, CP_UTF8); }
std::string narrow(const std::wstring& wide) { return fromWide(wide, CP_UTF8); }
std::string toAnsi(const std::string& utf8) {
    std::string ansi;
    return tableToAnsi(utf8, ansi) ? ansi : fromWide(widen(utf8), CP_ACP);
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
