// The listings of a group's folder entries kept for the next run: the file's text,
// damaged files that serve nothing, and the list a run shows from them.
#include "store/FolderListings.h"

#include "base/Files.h"
#include "base/SysUtils.h"
#include "tests/unit/StoreTestFolder.h"

#include <gtest/gtest.h>

namespace {

TStringList listOf(const std::vector<std::string>& paths) {
    TStringList list;
    for (const std::string& path : paths) list.Add(path);
    return list;
}

// The cases below lean on this data: a folder with a subfolder, a drive root, and a network folder
// whose listing is empty yet must survive the round trip as an entry. IMG_2 stands before IMG_10,
// so a reader or writer that sorted paths by plain text would fail the comparisons.
const store::FolderListings kListings = {
    {"C:\\写真\\", {"C:\\写真\\2024\\IMG_2.jpg", "C:\\写真\\2024\\IMG_10.jpg", "C:\\写真\\海.heic"}},
    {"D:\\", {"D:\\root.png"}},
    {"\\\\nas\\photos\\", {}},
};

TEST(FolderEntries, AnEntryEndingWithADelimiterIsAFolder) {
    // In the Japanese code page 932 the last byte of 表 is 0x5C, the same as a backslash. A test of
    // the last byte in that encoding would take "C:\表" for a folder.
    const std::pair<const char*, bool> cases[] = {
        {"C:\\写真\\", true}, {"C:\\", true},    {"/home/me/photos/", true}, {"C:\\写真\\a.jpg", false},
        {"", false},          {"C:\\表", false}, {"\\\\nas\\photos\\", true}};
    for (const auto& [entry, folder] : cases) EXPECT_EQ(store::IsFolderEntry(entry), folder) << entry;
    // The delimiter is added only where it is missing, so "C:\" stays as it is, and a path written
    // with forward slashes gets a forward slash.
    const std::pair<const char*, const char*> entries[] = {{"C:\\写真", "C:\\写真\\"},
                                                           {"C:", "C:\\"},
                                                           {"C:\\", "C:\\"},
                                                           {"\\\\nas\\photos", "\\\\nas\\photos\\"},
                                                           {"/home/me/photos", "/home/me/photos/"},
                                                           {"C:\\年表", "C:\\年表\\"}};
    for (const auto& [folder, entry] : entries) EXPECT_EQ(store::FolderEntryOf(folder), entry) << folder;
}

TEST(FolderListingFile, ItsTextGivesBackEveryListing) {
    const std::string text = store::FormatFolderListings(kListings);
    // The first line has 23 characters, and CR and LF make 25. The damaged cases below use the
    // same 23 to put another first line before the rest of the text.
    EXPECT_EQ(text.substr(0, 25), "Tolvex folder listing 1\r\n");
    // Paths are kept after their folder's part.
    EXPECT_NE(text.find("\r\n2024\\IMG_10.jpg\r\n"), std::string::npos);
    EXPECT_EQ(store::ParseFolderListings(text), kListings);
}

TEST(FolderListingFile, DamagedRecordsServeNothing) {
    const std::string text = store::FormatFolderListings(kListings);
    // The inner search finds the first record and the outer one starts a byte later, so it finds
    // the second. Adding 2 steps over CR and LF, which leaves the offset at the "f" of "folder".
    const size_t second = text.find("\r\nfolder ", text.find("\r\nfolder ") + 1) + 2;
    struct Case {
        const char* what;
        std::string bytes;
        // How many of the three listings must still be read. A changed path costs only its own
        // record and leaves 2, while damage to the line structure of the first record leaves 0,
        // because the records after it are not read either.
        size_t listingsLeft;
    };
    std::string flipped = text;
    // The text keeps its length and its lines, so the count still fits and only a check of the
    // content can notice the change.
    flipped[text.find("IMG_10")] = 'J';
    std::string lf = text;
    // Erases just the CR before the first path of the first record.
    lf.erase(lf.find("\r\n2024"), 1);
    const Case cases[] = {
        {"empty", "", 0},
        {"another first line", "Tolvex folder listing 2" + text.substr(23), 0},
        {"cut inside the first record", text.substr(0, text.find("IMG_10")), 0},
        {"cut inside the second record", text.substr(0, second + 12), 1},
        {"a path changed", flipped, 2},
        {"a line ending LF alone", lf, 0},
        {"a count beyond the file", "Tolvex folder listing 1\r\nfolder 999999 0000000000000000\r\nC:\\a\\\r\n", 0},
        {"an entry that is no folder", "Tolvex folder listing 1\r\nfolder 0 0000000000000000\r\nC:\\a.jpg\r\n", 0},
    };
    for (const Case& c : cases) {
        const store::FolderListings read = store::ParseFolderListings(c.bytes);
        EXPECT_EQ(read.size(), c.listingsLeft) << c.what;
        // Whatever is read is read whole.
        for (const auto& [entry, paths] : read) EXPECT_EQ(paths, kListings.at(entry)) << c.what;
    }
}

TEST(FolderListingFile, WrittenWholeAndAMissingOrDamagedOneIsNoListing) {
    StoreTestFolder folder;
    const std::string path = store::FolderListingPath(folder.basePath(), 10);
    // The number 10 is written as the single character A, and the path comes back in upper case.
    EXPECT_EQ(path, UpperCase(folder.file("A.FLD")));
    EXPECT_TRUE(store::ReadFolderListingFile(path).empty());
    store::WriteFolderListingFile(path, kListings);
    EXPECT_EQ(store::ReadFolderListingFile(path), kListings);
    // The whole file is replaced, so not even its first line is left to recognise. Reading it must
    // give an empty result, just as for the missing file above.
    files::writeAllReplacing(path, "garbage");
    EXPECT_TRUE(store::ReadFolderListingFile(path).empty());
}

TEST(ExpandFolderEntries, EachFolderEntryGivesItsPicturesInItsPlace) {
    // The entry on E: has no listing in kListings and adds nothing to the list, not even its own
    // name. The result has 1 + 3 + 1 + 0 + 1 = 6 paths.
    const TStringList entries = listOf({"C:\\a.jpg", "C:\\写真\\", "C:\\b.jpg", "E:\\never listed\\", "D:\\"});
    EXPECT_TRUE(store::HasFolderEntries(entries));
    EXPECT_FALSE(store::HasFolderEntries(listOf({"C:\\a.jpg", "C:\\b.jpg"})));
    EXPECT_EQ(store::ExpandFolderEntries(entries, kListings).Items(),
              (std::vector<std::string>{"C:\\a.jpg", "C:\\写真\\2024\\IMG_2.jpg", "C:\\写真\\2024\\IMG_10.jpg",
                                        "C:\\写真\\海.heic", "C:\\b.jpg", "D:\\root.png"}));
    // Taking the listings' paths instead of copying them gives the same list, also
    // when an entry stands twice in the group.
    const TStringList twice = listOf({"C:\\写真\\", "C:\\a.jpg", "C:\\写真\\", "D:\\"});
    // A copy is needed because kListings is const: std::move on it would not let the paths be
    // taken. It is filled again before the second use, since the first call may have emptied it.
    store::FolderListings taken = kListings;
    EXPECT_EQ(store::ExpandFolderEntries(twice, std::move(taken)).Items(),
              store::ExpandFolderEntries(twice, kListings).Items());
    // 3 + 1 + 3 + 1 paths. If the first occurrence of an entry gave its paths away for good, the
    // second would add none and the count would be 5.
    EXPECT_EQ(store::ExpandFolderEntries(twice, kListings).Count(), 8);
    taken = kListings;
    EXPECT_EQ(store::ExpandFolderEntries(entries, std::move(taken)).Items(),
              store::ExpandFolderEntries(entries, kListings).Items());
    // A list without folder entries is shown as it is.
    const TStringList plain = listOf({"C:\\b.jpg", "", "C:\\a.jpg", "C:\\b.jpg"});
    // The empty string and the second b.jpg stay too: expanding neither drops nor merges plain
    // entries.
    EXPECT_EQ(store::ExpandFolderEntries(plain, kListings).Items(), plain.Items());
}

}  // namespace
