// Conversion between our UTF-8 text and the system's ANSI code page, the encoding
// of the settings file, the group files and the legacy list file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace codepage {

// The ANSI code page in force (932 on the Japanese systems the program is made for).
int ansiCodePage();

// Byte-exact for text the code page can represent. A character it cannot hold is
// never written as a look-alike (which could name another file): each of its
// UTF-16 units becomes the default character "?".
std::string toAnsi(const std::string& utf8);
// True when the code page holds every character of the text, so toAnsi keeps it.
bool fitsAnsi(const std::string& utf8);
std::string fromAnsi(const std::string& ansi);
// Appends every line of [first, last) followed by CR LF, converted as toAnsi does:
// a file's text without first joining it.
void appendAnsiLines(const std::string* first, const std::string* last, std::string& ansi);
// Splits the bytes into lines (vcl/LineSplit.h) and appends each line converted
// as fromAnsi does, one string a line with no copy of the whole text.
void appendLinesFromAnsi(std::string_view ansi, std::vector<std::string>& lines);

// The byte-order mark that opens a group or list file written in UTF-8 (one whose
// lines the code page cannot all hold); a file without it is in the code page.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// True when the text is well-formed UTF-8 (no overlong forms, surrogates or code
// points past U+10FFFF), so it comes back unchanged from the wide form.
bool isUtf8(std::string_view text);

#ifdef _WIN32
std::wstring widen(const std::string& utf8);
std::string narrow(const std::wstring& wide);
#else
// Natively there is no system code page: tests choose one (default 932).
void setAnsiCodePage(int codePage);
#endif

}  // namespace codepage
