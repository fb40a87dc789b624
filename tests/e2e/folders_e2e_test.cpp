// Folder entries in whole runs of Tolvex.scr: a folder tree listed afresh at each
// start, the listing kept for the next run, and groups without folder entries left
// as they were.
#include "store/FolderListings.h"
#include "tests/e2e/ScreenSaverRun.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace e2e;

namespace {

const std::vector<uint32_t> kColours{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF};
enum { kRed, kGreen, kBlue, kYellow, kMagenta };

int centreColour() {
    const uint32_t pixel = screenPixel(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2);
    for (size_t i = 0; i < kColours.size(); ++i)
        if (similar(pixel, kColours[i])) return static_cast<int>(i);
    return -1;
}

void writeSlide(const ScreenSaverFolder& folder, const std::string& name, int colour) {
    folder.WritePicture(name, bmpBytes(64, 48, solid(kColours[static_cast<size_t>(colour)])));
}

// A full-screen run watched until `until` holds for the colours seen, in order, then
// ended by a key.
std::vector<int> fullScreenRun(const ScreenSaverFolder& folder,
                               const std::function<bool(const std::vector<int>&)>& until) {
    ScreenSaverProcess process(folder.Executable(), L"/s");
    std::vector<int> seen;
    EXPECT_NE(waitForFocusedSlideshow(process), nullptr);
    EXPECT_TRUE(waitFor(
        [&] {
            const int colour = centreColour();
            if (colour >= 0 && (seen.empty() || seen.back() != colour)) seen.push_back(colour);
            return until(seen);
        },
        60))
        << testing::PrintToString(seen);
    pressKey(VK_SPACE);
    EXPECT_EQ(process.ExitCode(), 0);
    return seen;
}

bool holds(const std::vector<int>& seen, int colour) {
    return std::find(seen.begin(), seen.end(), colour) != seen.end();
}

// photos:
//   2024\green.bmp
//   @eaDir\yellow.bmp   (a NAS's thumbnails: never entered)
//   .cache\magenta.bmp  (never entered)
//   red.bmp
TEST(FolderEntries, APictureAddedToASubfolderAfterARunIsShownByTheNext) {
    ScreenSaverFolder folder;
    for (const char* sub : {"photos", "photos\\2024", "photos\\@eaDir", "photos\\.cache"})
        std::filesystem::create_directories(folder.Path(sub));
    writeSlide(folder, "photos\\2024\\green.bmp", kGreen);
    writeSlide(folder, "photos\\@eaDir\\yellow.bmp", kYellow);
    writeSlide(folder, "photos\\.cache\\magenta.bmp", kMagenta);
    writeSlide(folder, "photos\\red.bmp", kRed);
    folder.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=1", "Order=0", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", {folder.Utf8Path("photos") + "\\"});

    // The tree in path order, round and round, without the folders not entered.
    std::vector<int> seen = fullScreenRun(folder, [](const std::vector<int>& s) { return s.size() >= 4; });
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 4), (std::vector<int>{kGreen, kRed, kGreen, kRed}));
    const std::string listing = readBytes(folder.Path("TOLVEX0.FLD"));
    EXPECT_EQ(listing.substr(0, 25), "Tolvex folder listing 1\r\n");
    EXPECT_NE(listing.find("2024\\green.bmp\r\n"), std::string::npos);

    std::filesystem::create_directories(folder.Path("photos\\2024\\新しい"));
    writeSlide(folder, "photos\\2024\\新しい\\blue.bmp", kBlue);
    seen = fullScreenRun(folder, [](const std::vector<int>& s) { return holds(s, kBlue) && s.size() >= 4; });
    // The first picture comes from the listing kept; the new one joins at its place.
    EXPECT_EQ(seen.front(), kGreen);
    const std::set<int> colours(seen.begin(), seen.end());
    EXPECT_EQ(colours, (std::set<int>{kRed, kGreen, kBlue})) << testing::PrintToString(seen);
    const size_t blue = std::find(seen.begin(), seen.end(), kBlue) - seen.begin();
    ASSERT_GT(blue, 0u);
    EXPECT_EQ(seen[blue - 1], kGreen);
    if (blue + 1 < seen.size()) {
        EXPECT_EQ(seen[blue + 1], kRed);
    }
    EXPECT_NE(readBytes(folder.Path("TOLVEX0.FLD")).find("新しい\\blue.bmp\r\n"), std::string::npos);
}

// A run starts from the listing the run before kept, without waiting for its folders
// to be listed: its first picture is one the kept listing names although a listing
// now would never find it (a NAS's thumbnail folder is not entered); the folder
// listed afresh then takes it out of the show and of the listing kept.
TEST(FolderEntries, ARunShowsItsFirstPictureFromTheKeptListingBeforeTheFolderIsListed) {
    ScreenSaverFolder folder;
    std::filesystem::create_directories(folder.Path("photos\\@eaDir"));
    writeSlide(folder, "photos\\@eaDir\\yellow.bmp", kYellow);
    writeSlide(folder, "photos\\red.bmp", kRed);
    folder.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=1", "Order=0", "[File]", "GroupName=標準"});
    const std::string entry = folder.Utf8Path("photos") + "\\";
    folder.WriteGroup(0, "標準", {entry});
    writeBytes(folder.Path("TOLVEX0.FLD"),
               store::FormatFolderListings({{entry, {entry + "@eaDir\\yellow.bmp", entry + "red.bmp"}}}));

    const auto listedAfresh = [&] {
        const std::string listing = readBytes(folder.Path("TOLVEX0.FLD"));
        return listing.find("\r\nred.bmp\r\n") != std::string::npos && listing.find("yellow.bmp") == std::string::npos;
    };
    const std::vector<int> seen =
        fullScreenRun(folder, [&](const std::vector<int>& s) { return s.size() >= 2 && listedAfresh(); });
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 2), (std::vector<int>{kYellow, kRed}));
    EXPECT_TRUE(listedAfresh());
}

// A group of files only runs as before: no listing, no listing file.
TEST(FolderEntries, AGroupWithoutFolderEntriesKeepsNoListing) {
    ScreenSaverFolder folder;
    writeSlide(folder, "red.bmp", kRed);
    writeSlide(folder, "green.bmp", kGreen);
    folder.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=1", "Order=0", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準",
                      {folder.Utf8Path("red.bmp"), folder.Utf8Path("missing.bmp"), folder.Utf8Path("green.bmp")});
    const std::vector<int> seen = fullScreenRun(folder, [](const std::vector<int>& s) { return s.size() >= 3; });
    EXPECT_EQ(std::vector<int>(seen.begin(), seen.begin() + 3), (std::vector<int>{kRed, kGreen, kRed}));
    EXPECT_FALSE(std::filesystem::exists(folder.Path("TOLVEX0.FLD")));
}

}  // namespace
