// Listing a dropped folder of 10,000 pictures: ListFiles followed by MatchExt on each
// entry (what a drop does before the list box) against a plain FindFirstFileW loop
// over the same folder, measured side by side in one run.
//
// Creating 10,000 files takes Wine half a minute or more (each creation costs more as the
// folder fills), so the folder is made once beside the executable and reused by later runs.
#include "util/FileSearch.h"
#include "vcl/CodePage.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kFileCount = 10000;
constexpr int kRounds = 7;
const char* const kPictureFilter = "*.bmp;*.jpg;*.jpeg";

using Clock = std::chrono::steady_clock;

// A folder beside the executable, named in Japanese like the user's own.
std::string benchFolder() {
    wchar_t module[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    std::wstring folder(module, length);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return codepage::narrow(folder) + "drop_list_bench 写真";
}

bool makeFiles(const std::string& folder) {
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
size_t plainLoop(const std::string& folder) {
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

size_t listAndMatch(const std::string& folder) {
    TStringList scratch, pictures;
    ListFiles(scratch, folder, false);
    for (const std::string& path : scratch.Items())
        if (MatchExt(path, kPictureFilter)) pictures.Add(path);
    return static_cast<size_t>(pictures.Count());
}

template <typename Run>
double milliseconds(Run run, const std::string& folder, size_t& count) {
    const auto start = Clock::now();
    count = run(folder);
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const std::string folder = benchFolder();
    size_t existing = 0;
    milliseconds(plainLoop, folder, existing);
    if (existing != kFileCount) {
        const auto setupStart = Clock::now();
        CreateDirectoryW(codepage::widen(folder).c_str(), nullptr);
        if (!makeFiles(folder)) {
            std::printf("could not create the files in %s\n", folder.c_str());
            return 1;
        }
        std::printf("(made the folder in %.1f s)\n", std::chrono::duration<double>(Clock::now() - setupStart).count());
    }
    size_t plainCount = 0, listedCount = 0;
    milliseconds(plainLoop, folder, plainCount);  // warm the directory cache
    std::vector<double> plainTimes, listedTimes;
    // Alternate which goes first, so that neither always finds the caches warmer.
    for (int round = 0; round < kRounds; ++round) {
        if (round % 2 == 0) plainTimes.push_back(milliseconds(plainLoop, folder, plainCount));
        listedTimes.push_back(milliseconds(listAndMatch, folder, listedCount));
        if (round % 2 == 1) plainTimes.push_back(milliseconds(plainLoop, folder, plainCount));
    }
    const double plain = median(plainTimes), listed = median(listedTimes);
    std::printf("folder of %d files, median of %d rounds\n", kFileCount, kRounds);
    std::printf("  plain FindFirstFileW loop : %8.2f ms (%zu files)\n", plain, plainCount);
    std::printf("  ListFiles + MatchExt      : %8.2f ms (%zu pictures)\n", listed, listedCount);
    std::printf("  ratio                     : %8.2f\n", listed / plain);
    return plainCount == kFileCount && listedCount == kFileCount ? 0 : 1;
}
