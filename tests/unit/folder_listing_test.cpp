// Listing a folder tree for a folder entry: the order names are given in (natively
// the portable comparison, on Windows CompareStringEx, which must agree), the
// folders that are not entered, and links that could make a loop.
#include "util/FolderListing.h"

#include "picture/PictureKinds.h"
#include "tests/unit/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// Names in the order Explorer shows them.
const std::vector<std::string> kNamesInOrder = {
    "@a.jpg", "~a.jpg", "1.jpg",   "9a.jpg",     "10.jpg",    "a.jpg",     "b c.jpg",    "b.c.jpg",     "b_c.jpg",
    "b1.jpg", "bc.jpg", "b-c.jpg", "IMG_02.jpg", "IMG_2.jpg", "img_3.jpg", "IMG_10.jpg", "IMG_100.jpg", "x 1.jpg",
    "x1.jpg", "z.jpg",  "z9.jpg",  "Z10.jpg",    "ア.jpg",    "あ.jpg",    "い.jpg",     "写真.jpg",    "年表.jpg",
};

TEST(NameOrder, NumbersByValueLettersWithoutCaseKanaTogether) {
    for (size_t i = 0; i < kNamesInOrder.size(); ++i)
        for (size_t j = 0; j < kNamesInOrder.size(); ++j) {
            const int expected = i < j ? -1 : i > j ? 1 : 0;
            EXPECT_EQ(folders::ComparePortableNames(kNamesInOrder[i], kNamesInOrder[j]), expected)
                << kNamesInOrder[i] << " / " << kNamesInOrder[j];
            // The platform's comparison, CompareStringEx on Windows, gives the same order.
            EXPECT_EQ(folders::CompareNames(kNamesInOrder[i], kNamesInOrder[j]), expected)
                << kNamesInOrder[i] << " / " << kNamesInOrder[j];
        }
}

TEST(NameOrder, NamesEqualToTheEyeStillHaveOneOrder) {
    const std::pair<const char*, const char*> cases[] = {{"A.jpg", "a.jpg"}, {"IMG.JPG", "img.jpg"}};
    for (const auto& [a, b] : cases) {
        const int forward = folders::ComparePortableNames(a, b), backward = folders::ComparePortableNames(b, a);
        EXPECT_NE(forward, 0) << a;
        EXPECT_EQ(forward, -backward) << a;
        EXPECT_EQ(folders::CompareNames(a, b), -folders::CompareNames(b, a)) << a;
    }
}

TEST(PathOrder, FolderByFolderEachLevelByName) {
    const std::vector<std::string> inOrder = {
        "C:\\写真\\2\\a.jpg",  "C:\\写真\\2\\b.jpg",      "C:\\写真\\10\\a.jpg",  "C:\\写真\\10 b.jpg",
        "C:\\写真\\IMG_9.jpg", "C:\\写真\\img_10\\x.jpg", "C:\\写真\\IMG_11.jpg", "C:\\写真\\旅行\\1.jpg",
    };
    std::vector<std::string> shuffled = inOrder;
    std::mt19937 random(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::sort(shuffled.begin(), shuffled.end(),
                  [](const std::string& a, const std::string& b) { return folders::PathBefore(a, b); });
        EXPECT_EQ(shuffled, inOrder);
    }
}

TEST(FoldersEntered, NotThoseOfNasThumbnailsOrDotNames) {
    const std::pair<const char*, bool> cases[] = {
        {"2024", true},      {"旅行", true}, {"@eaDir", false}, {".thumbnails", false},
        {"@Recycle", false}, {"a.b", true},  {"", false}};
    for (const auto& [name, entered] : cases) EXPECT_EQ(folders::EntersFolderNamed(name), entered) << name;
}

TEST(FoldersEntered, NotHiddenOrSystemFoldersNorJunctionsOrLinks) {
    struct Case {
        uint32_t attributes;
        uint32_t reparseTag;
        const char* name;
        bool entered;
    };
    const Case cases[] = {
        {0x10, 0, "2024", true},
        {0x30, 0, "2024", true},
        {0x11, 0, "read-only", true},
        {0x12, 0, "hidden", false},
        {0x14, 0, "system", false},
        {0x16, 0, "both", false},
        {0x410, 0xA0000003, "junction", false},
        {0x410, 0xA000000C, "symbolic link", false},
        {0x410, 0x9000601A, "OneDrive folder", true},
        {0x410, 0x80000013, "deduplicated", true},
        {0x10, 0xA0000003, "a tag without the reparse attribute", true},
        {0x10, 0, "@eaDir", false},
        {0x10, 0, ".", false},
        {0x10, 0, "..", false},
        {0x2010, 0, "not indexed", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folders::EntersFolder(c.attributes, c.reparseTag, c.name), c.entered) << c.name;
}

bool isPicture(const std::string& name) { return PictureKindOf(name) != nullptr; }

void writeFile(const std::string& path) { std::ofstream(std::filesystem::u8path(path), std::ios::binary) << "x"; }

std::string relative(const TempFolder& folder, const std::string& path) {
    std::string rest = path.substr(folder.path().size() + 1);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    return rest;
}

std::vector<std::string> listed(const TempFolder& folder, const std::string& root, bool& complete,
                                folders::TreeListing& listing) {
    const std::atomic<bool> stop{false};
    complete = folders::ListTree(root, isPicture, stop, listing);
    std::vector<std::string> names;
    for (const std::string& path : listing.paths) names.push_back(relative(folder, path));
    return names;
}

// A tree of pictures with folders that are not entered and files of other kinds.
TEST(ListTree, EveryPictureOfTheTreeInPathOrderLeavingOutFoldersNotEntered) {
    TempFolder folder;
    const std::string s = TempFolder::separator();
    for (const char* sub : {"photos", "photos/2024", "photos/2024/10", "photos/2024/9", "photos/@eaDir",
                            "photos/.thumbs", "photos/旅行", "photos/empty", "photos/hidden"})
        std::filesystem::create_directories(std::filesystem::u8path(folder.path(sub)));
    for (const char* file :
         {"photos/IMG_10.jpg", "photos/IMG_2.JPG", "photos/notes.txt", "photos/2024/10/b.png", "photos/2024/10/a.heic",
          "photos/2024/9/c.webp", "photos/2024/9/c.tif", "photos/@eaDir/IMG_2.JPG", "photos/.thumbs/t.jpg",
          "photos/旅行/海.jpeg", "photos/hidden/h.jpg", "photos/z.gif", "photos/.dotfile.jpg"})
        writeFile(folder.path(file));
#ifdef _WIN32
    // Hidden and system folders are not entered on Windows; natively there are none.
    SetFileAttributesW(std::filesystem::u8path(folder.path("photos\\hidden")).c_str(), FILE_ATTRIBUTE_HIDDEN);
    const std::vector<std::string> hiddenFolder;
#else
    const std::vector<std::string> hiddenFolder = {"photos/hidden/h.jpg"};
#endif
    std::vector<std::string> expected = {
        "photos/.dotfile.jpg",
        "photos/2024/9/c.webp",
        "photos/2024/10/a.heic",
        "photos/2024/10/b.png",
    };
    expected.insert(expected.end(), hiddenFolder.begin(), hiddenFolder.end());
    for (const char* rest : {"photos/IMG_2.JPG", "photos/IMG_10.jpg", "photos/z.gif", "photos/旅行/海.jpeg"})
        expected.push_back(rest);
    for (const std::string& root : {folder.path("photos"), folder.path("photos") + s}) {
        bool complete = false;
        folders::TreeListing listing;
        EXPECT_EQ(listed(folder, root, complete, listing), expected) << root;
        EXPECT_TRUE(complete);
        EXPECT_TRUE(listing.unreadFolders.empty());
    }
}

// What is told along the way is always the start of the whole listing.
TEST(ListTree, TellsTheListingSoFarAfterEachFolder) {
    TempFolder folder;
    for (const char* sub : {"t", "t/1", "t/1/x", "t/2", "t/3"})
        std::filesystem::create_directories(std::filesystem::u8path(folder.path(sub)));
    for (const char* file : {"t/0.jpg", "t/1/a.jpg", "t/1/x/b.jpg", "t/2/c.jpg", "t/3/d.jpg", "t/4.jpg"})
        writeFile(folder.path(file));
    const std::atomic<bool> stop{false};
    std::vector<std::vector<std::string>> told;
    folders::TreeListing listing;
    ASSERT_TRUE(folders::ListTree(folder.path("t"), isPicture, stop, listing,
                                  [&](const folders::TreeListing& soFar) { told.push_back(soFar.paths); }));
    ASSERT_EQ(listing.paths.size(), 6u);
    ASSERT_EQ(told.size(), 5u);  // one for each folder
    for (const std::vector<std::string>& part : told) {
        ASSERT_LE(part.size(), listing.paths.size());
        EXPECT_TRUE(std::equal(part.begin(), part.end(), listing.paths.begin()));
    }
    EXPECT_EQ(told.back(), listing.paths);
}

TEST(ListTree, AMissingFolderIsNotListed) {
    TempFolder folder;
    bool complete = true;
    folders::TreeListing listing;
    EXPECT_TRUE(listed(folder, folder.path("gone"), complete, listing).empty());
    EXPECT_FALSE(complete);
}

TEST(ListTree, AStopRaisedEndsTheListingIncomplete) {
    TempFolder folder;
    std::filesystem::create_directories(std::filesystem::u8path(folder.path("a")));
    writeFile(folder.path("a" + TempFolder::separator() + "1.jpg"));
    const std::atomic<bool> stop{true};
    folders::TreeListing listing;
    EXPECT_FALSE(folders::ListTree(folder.path(), isPicture, stop, listing));
}

#ifndef _WIN32
// A link to a folder above it would list the tree again and again: links to folders
// are passed over, links to files are files.
TEST(ListTree, LinksToFoldersAreNotFollowed) {
    TempFolder folder;
    std::filesystem::create_directories(folder.path("tree/sub"));
    writeFile(folder.path("tree/sub/a.jpg"));
    writeFile(folder.path("outside.jpg"));
    std::filesystem::create_directory_symlink(folder.path("tree"), folder.path("tree/sub/loop"));
    std::filesystem::create_symlink(folder.path("outside.jpg"), folder.path("tree/b.jpg"));
    bool complete = false;
    folders::TreeListing listing;
    EXPECT_EQ(listed(folder, folder.path("tree"), complete, listing),
              (std::vector<std::string>{"tree/b.jpg", "tree/sub/a.jpg"}));
    EXPECT_TRUE(complete);
}
#endif

}  // namespace
