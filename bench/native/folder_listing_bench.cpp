// Folder entries at scale: the listing of a tree of 100,000 files in 2,000 folders
// (warm cache) against `find DIR -type f` of the same tree, in alternating rounds;
// then a group of 200,000 pictures: the memory each picture takes in the listing and
// in the list a run shows, and the listing file's size and the time to write and
// read it. The tree is made once under the folder given (default
// /tmp/tolvex-folder-tree) and kept for the Windows benchmark, which lists the same.
#include "bench/native/ChildProcess.h"
#include "show/FolderWatch.h"
#include "store/FolderListings.h"
#include "util/FolderListing.h"

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kTopFolders = 100, kSubfolders = 20, kFilesPerFolder = 50, kRounds = 9;

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// 100 folders of 20 folders of 50 empty ".jpg" files; a marker file says it is whole.
void makeTree(const std::string& root) {
    if (bench::Exists(root + "/.complete")) return;
    std::printf("making %d files in %d folders under %s...\n", kTopFolders * kSubfolders * kFilesPerFolder,
                kTopFolders * kSubfolders, root.c_str());
    for (int top = 0; top < kTopFolders; ++top)
        for (int sub = 0; sub < kSubfolders; ++sub) {
            const std::string folder = root + "/" + std::to_string(2000 + top) + "/旅行 " + std::to_string(sub + 1);
            std::filesystem::create_directories(folder);
            for (int file = 0; file < kFilesPerFolder; ++file)
                std::ofstream(folder + "/IMG_" + std::to_string(file + 1) + ".jpg");
        }
    std::ofstream(root + "/.complete");
}

size_t heapBytes() { return mallinfo2().uordblks; }

}  // namespace

int main(int argc, char** argv) {
    const std::string root = argc > 1 ? argv[1] : "/tmp/tolvex-folder-tree";
    makeTree(root);
    if (!bench::HaveProgram("find")) {
        std::printf("find is missing\n");
        return 1;
    }
    const std::atomic<bool> stop{false};
    size_t listed = 0;
    auto listTree = [&] {
        folders::TreeListing listing;
        ListPictureTree(root + "/", stop, listing);
        listed = listing.paths.size();
    };
    listTree();  // warm the cache
    bench::RunChild({"find", root, "-type", "f"}, false);
    std::vector<double> findTimes, listTimes;
    for (int round = 0; round < kRounds; ++round) {
        findTimes.push_back(bench::RunChild({"find", root, "-type", "f"}, false).wall);
        listTimes.push_back(millisecondsOf(listTree));
    }
    const double find = bench::Median(findTimes), list = bench::Median(listTimes);
    std::printf("listing a tree of %zu pictures in %d folders (median of %d, warm):\n", listed,
                kTopFolders * kSubfolders, kRounds);
    std::printf("  find -type f   %7.1f ms\n  folder listing %7.1f ms (%.2fx find), %.0f pictures/s\n", find, list,
                list / find, static_cast<double>(listed) / list * 1000);

    // 200,000 pictures in one group: the tree twice over, under two entries.
    folders::TreeListing listing;
    ListPictureTree(root + "/", stop, listing);
    const size_t before = heapBytes();
    store::FolderListings listings;
    for (const char* entry : {"/photos/camera roll/", "/photos/archive/"}) {
        std::vector<std::string>& paths = listings[entry];
        paths.reserve(listing.paths.size());
        for (const std::string& path : listing.paths) paths.push_back(entry + path.substr(root.size() + 1));
    }
    const size_t pictures = listings.begin()->second.size() * 2;
    const size_t afterListing = heapBytes();
    TStringList entries;
    entries.Add("/photos/camera roll/");
    entries.Add("/photos/archive/");
    TStringList shown;
    const double expand = millisecondsOf([&] { shown = store::ExpandFolderEntries(entries, listings); });
    const size_t afterList = heapBytes();
    const double perListing = static_cast<double>(afterListing - before) / static_cast<double>(pictures);
    const double perList = static_cast<double>(afterList - afterListing) / static_cast<double>(pictures);
    std::printf("a group of %zu pictures (paths of %zu bytes on average):\n", pictures,
                (shown[0].size() + shown[shown.Count() - 1].size()) / 2);
    std::printf("  memory per picture: %.0f bytes in the listing, %.0f bytes in each copy of the list shown\n",
                perListing, perList);
    std::printf("  a full-screen run holds the listing and the list, which its threads share: ~%.0f bytes a picture\n",
                perListing + perList);
    std::printf("  expanding the entries into the list: %.1f ms\n", expand);
    const std::string path = "/tmp/tolvex-bench-listing.FLD";
    const double write = millisecondsOf([&] { store::WriteFolderListingFile(path, listings); });
    store::FolderListings read;
    const double readTime = millisecondsOf([&] { read = store::ReadFolderListingFile(path); });
    std::printf("  listing file: %.1f MB, written in %.1f ms, read in %.1f ms (%s)\n",
                static_cast<double>(bench::SizeOfFile(path)) / 1e6, write, readTime,
                read == listings ? "read back whole" : "NOT READ BACK");
    std::filesystem::remove(path);
    return read == listings ? 0 : 1;
}
