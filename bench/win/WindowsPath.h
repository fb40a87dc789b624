// Paths the Makefile gives the benchmarks under Wine.
#pragma once

#include "base/CodePage.h"

#include <windows.h>

#include <filesystem>
#include <string>

// A Unix path (as the Makefile gives it) names the file through Wine's drive
// mapping; a Windows path is taken as it is.
inline std::filesystem::path WindowsPath(const std::wstring& path) {
    if (path.empty() || path[0] != L'/') return path;
    using DosName = LPWSTR(CDECL*)(LPCSTR);
    const auto dosName = reinterpret_cast<DosName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    if (!dosName) return path;
    const LPWSTR converted = dosName(codepage::narrow(path).c_str());
    if (!converted) return path;
    std::filesystem::path result(converted);
    HeapFree(GetProcessHeap(), 0, converted);
    return result;
}
