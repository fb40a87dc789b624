// The platform's own conversion between UTF-8 and the ANSI code page: what the
// tests compare the program's files with, never the program's converter itself.
#pragma once

#include "base/CodePage.h"

#include <windows.h>

#include <string>

// Without best-fit mapping: a character the code page lacks becomes "?", never a
// look-alike.
inline std::string platformToAnsi(const std::string& utf8) {
    const std::wstring wide = codepage::widen(utf8);
    std::string ansi(wide.size() * 2 + 1, '\0');
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                                           ansi.data(), static_cast<int>(ansi.size()), nullptr, nullptr);
    ansi.resize(static_cast<size_t>(length));
    return ansi;
}

inline std::string platformFromAnsi(const std::string& ansi) {
    std::wstring wide(ansi.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(),
                                           static_cast<int>(wide.size()));
    wide.resize(static_cast<size_t>(length));
    return codepage::narrow(wide);
}
