// Listing a dropped folder of 10,000 pictures: ListFiles followed by MatchExt on each
// entry (what a drop does before the list box) against a plain FindFirstFileW loop
// over the same folder, measured side by side in one run.
//
// Creating 10,000 files takes Wine half a minute or more (each creation costs more as the
// folder fills), so the folder is made once beside the executable and reused by later runs.
#include "base/CodePage.h"
#include "bench/win/PictureFolder.h"
#include "util/FileSearch.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 7;
const char* const kPictureFilter = "*.bmp;*.jpg;*.jpeg";

using Clock = std::chrono::steady_clock;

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
