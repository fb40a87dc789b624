// The drop benchmarks' folder of 10,000 picture files, made once beside the
// executable and reused, and the plain directory search they are measured against.
#pragma once

#include "base/CodePage.h"

#include <windows.h>

#include <string>
#include <vector>

constexpr int kFileCount = 10000;

// A folder beside the executable, named in Japanese like the user's own.
inline std::string benchFolder() {
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module, length);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return codepage::narrow(folder) + "drop_list_bench 写真";
}

inline bool makeFiles(const std::string& folder) {
    const char* const extensions[] = {".jpg", ".jpeg", ".bmp", ".JPG"};
    for (int i = 0; i < kFileCount; ++i) {
        const std::string name = folder + "\\写真 " + std::to_string(100000 + i) + extensions[i % 4];
        HANDLE file = CreateFileW(codepage::widen(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        CloseHandle(file);
    }
    return true;
}

// The baseline: every entry's full path, as wide text, from the bare directory search.
inline size_t plainLoop(const std::string& folder) {
    const std::wstring prefix = codepage::widen(folder) + L"\\";
    std::vector<std::wstring> paths;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW((prefix + L"*.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) paths.push_back(prefix + entry.cFileName);
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return paths.size();
}
