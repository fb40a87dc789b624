// Folder entries under Wine: the Windows listing (FindFirstFileExW in large blocks)
// of the tree the native folder listing benchmark made, 100,000 files in 2,000
// folders; then the time from starting Tolvex.scr to its first picture with a group
// of one folder entry over that tree (its listing kept from the run before, and with
// none kept) against a group of one picture, in alternating runs, and the time from
// the key that ends a run to the end of the process while the tree is being listed;
// with a copy of the tree, the private memory per picture of a run of two entries.
#include "show/FolderWatch.h"
#include "tests/e2e/ScreenSaverRun.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr int kRounds = 9;

std::filesystem::path screenSaverExecutable() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path().parent_path() / L"Tolvex.scr";
}

double millisecondsSince(const LARGE_INTEGER& from) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart - from.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// "median (lowest-highest)": the machine is shared, the spread tells how much.
std::string spread(const std::vector<double>& values) {
    if (values.empty()) return "none";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char text[64];
    std::snprintf(text, sizeof text, "%6.0f ms (%.0f-%.0f)", median(values), *low, *high);
    return text;
}

bool pictureShown() {
    const uint32_t pixel = screenPixel(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
    return similar(pixel, 0x3080C0, 30);
}

// A run's memory, in bytes, once its folders have been listed again: its committed
// memory and working set, each now and at its peak (under Wine another process's
// PrivateUsage reads 0; its PagefileUsage is the commit charge).
struct RunMemory {
    double committed = -1, peakCommitted = -1, workingSet = -1, peakWorkingSet = -1;
};

RunMemory runMemory(const ScreenSaverFolder& folder, int seconds) {
    RunMemory memory;
    while (pictureShown()) Sleep(20);
    ScreenSaverProcess process(folder.Executable(), L"/s");
    if (!waitFor(pictureShown, 60)) return memory;
    Sleep(static_cast<DWORD>(seconds) * 1000);  // the listing of the folders runs meanwhile
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(process.Handle(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
        memory.committed = static_cast<double>(counters.PagefileUsage);
        memory.peakCommitted = static_cast<double>(counters.PeakPagefileUsage);
        memory.workingSet = static_cast<double>(counters.WorkingSetSize);
        memory.peakWorkingSet = static_cast<double>(counters.PeakWorkingSetSize);
    }
    if (waitForFocusedSlideshow(process)) pressKey(VK_SPACE);
    process.ExitCode(60);
    return memory;
}

struct Run {
    double firstPicture = -1;  // ms from the start
    double exit = -1;          // ms from the key to the end of the process
};

Run fullScreenRun(const ScreenSaverFolder& folder) {
    Run run;
    while (pictureShown()) Sleep(20);  // the run before has gone from the screen
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    ScreenSaverProcess process(folder.Executable(), L"/s");
    if (!waitFor(pictureShown, 60)) return run;
    run.firstPicture = millisecondsSince(start);
    if (!waitForFocusedSlideshow(process)) return run;
    LARGE_INTEGER key;
    QueryPerformanceCounter(&key);
    pressKey(VK_SPACE);
    if (process.ExitCode(60) == 0) run.exit = millisecondsSince(key);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string tree = argc > 1 ? argv[1] : "Z:\\tmp\\tolvex-folder-tree";
    if (!std::filesystem::exists(std::filesystem::u8path(tree + "\\.complete"))) {
        std::printf("no tree at %s: the native bench_folder_listing_bench makes it\n", tree.c_str());
        return 1;
    }
    const std::atomic<bool> stop{false};
    std::vector<double> listTimes;
    size_t listed = 0;
    for (int round = 0; round < kRounds + 1; ++round) {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        folders::TreeListing listing;
        ListPictureTree(tree + "\\", stop, listing);
        if (round > 0) listTimes.push_back(millisecondsSince(start));  // the first warms the cache
        listed = listing.paths.size();
    }
    std::printf("Windows listing of %zu pictures: %.0f ms (median of %d, warm)\n", listed, median(listTimes), kRounds);

    // The tree's first picture in path order, the one the run starts with.
    const std::string first = tree + "\\1000.bmp";
    const std::string picture = bmpBytes(64, 48, solid(0x3080C0));
    writeBytes(std::filesystem::u8path(first), picture);
    const std::vector<std::string> settings = {"[Time]", "Count=300", "[Show]", "Size=1", "[File]", "GroupName=標準"};
    ScreenSaverFolder onePicture(screenSaverExecutable()), folderEntry(screenSaverExecutable());
    onePicture.WriteSettings(settings);
    onePicture.WriteGroup(0, "標準", {onePicture.WritePicture("one.bmp", picture)});
    folderEntry.WriteSettings(settings);
    folderEntry.WriteGroup(0, "標準", {tree + "\\"});

    // A first run lists the tree and keeps its listing.
    {
        ScreenSaverProcess process(folderEntry.Executable(), L"/s");
        waitFor([&] { return std::filesystem::exists(folderEntry.Path("TOLVEX0.FLD")); }, 120);
        waitForFocusedSlideshow(process);
        pressKey(VK_SPACE);
        process.ExitCode(60);
    }
    std::printf("listing kept: %.1f MB\n",
                static_cast<double>(std::filesystem::file_size(folderEntry.Path("TOLVEX0.FLD"))) / 1e6);
    // What the listing's thread does before the show has its first list.
    std::vector<double> readTimes, expandTimes;
    for (int round = 0; round < kRounds; ++round) {
        LARGE_INTEGER start;
        QueryPerformanceCounter(&start);
        store::FolderListings kept = store::ReadFolderListingFile(folderEntry.Utf8Path("TOLVEX0.FLD"));
        readTimes.push_back(millisecondsSince(start));
        QueryPerformanceCounter(&start);
        TStringList entries;
        entries.Add(tree + "\\");
        const TStringList list = store::ExpandFolderEntries(entries, std::move(kept));
        expandTimes.push_back(millisecondsSince(start));
        if (list.Count() == 0) std::printf("the kept listing did not read back\n");
    }
    std::printf("reading it: %s, making the list of it: %s\n", spread(readTimes).c_str(), spread(expandTimes).c_str());
    std::vector<double> plain, kept, none, plainExit, keptExit;
    for (int round = 0; round < kRounds; ++round) {
        const Run a = fullScreenRun(onePicture), b = fullScreenRun(folderEntry);
        plain.push_back(a.firstPicture);
        plainExit.push_back(a.exit);
        kept.push_back(b.firstPicture);
        keptExit.push_back(b.exit);
    }
    const std::string listing = readBytes(folderEntry.Path("TOLVEX0.FLD"));
    for (int round = 0; round < kRounds; ++round) {
        std::filesystem::remove(folderEntry.Path("TOLVEX0.FLD"));
        none.push_back(fullScreenRun(folderEntry).firstPicture);
    }
    writeBytes(folderEntry.Path("TOLVEX0.FLD"), listing);

    // 200,000 pictures: the tree and a copy of it (the second argument), two entries.
    const std::string copy = argc > 2 ? argv[2] : "Z:\\tmp\\tolvex-folder-tree-b";
    std::vector<RunMemory> plainMemory, twoMemory;
    if (std::filesystem::exists(std::filesystem::u8path(copy + "\\.complete"))) {
        ScreenSaverFolder twoEntries(screenSaverExecutable());
        twoEntries.WriteSettings(settings);
        twoEntries.WriteGroup(0, "標準", {tree + "\\", copy + "\\"});
        runMemory(twoEntries, 8);  // lists both and keeps the listing
        for (int round = 0; round < 3; ++round) {
            plainMemory.push_back(runMemory(onePicture, 8));
            twoMemory.push_back(runMemory(twoEntries, 8));
        }
    } else {
        std::printf("no copy of the tree at %s: no memory figures\n", copy.c_str());
    }
    std::filesystem::remove(std::filesystem::u8path(first));
    std::printf("start to first picture (median of %d, alternating):\n", kRounds);
    std::printf("  a group of one picture                       %s\n", spread(plain).c_str());
    std::printf("  one folder entry of %zu, listing kept     %s, %.2fx\n", listed + 1, spread(kept).c_str(),
                median(kept) / median(plain));
    std::printf("  the same without a listing kept              %s\n", spread(none).c_str());
    std::printf("key to the end of the process: one picture %.0f ms, while the tree is listed %.0f ms\n",
                median(plainExit), median(keptExit));
    if (!twoMemory.empty()) {
        const auto perPicture = [&](double RunMemory::*field) {
            std::vector<double> bytes;
            for (size_t round = 0; round < twoMemory.size(); ++round)
                bytes.push_back((twoMemory[round].*field - plainMemory[round].*field) / 200001);
            return median(bytes);
        };
        std::printf(
            "two folder entries of 200,001 pictures in all, listed again, against one picture (median of %zu):\n",
            twoMemory.size());
        std::printf("  bytes per picture: committed %.0f (peak %.0f), working set %.0f (peak %.0f)\n",
                    perPicture(&RunMemory::committed), perPicture(&RunMemory::peakCommitted),
                    perPicture(&RunMemory::workingSet), perPicture(&RunMemory::peakWorkingSet));
        std::printf("  (first runs' commit: one picture %.1f MB, 200,001 pictures %.1f MB)\n",
                    plainMemory[0].committed / 1e6, twoMemory[0].committed / 1e6);
    }
    return 0;
}
