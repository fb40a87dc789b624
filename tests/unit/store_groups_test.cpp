// The picture group store against real group files: the readers, the directory
// operations and both resolutions with the take-over of older lists.
#include "store/GroupStore.h"
#include "store/Settings.h"
#include "tests/unit/ShiftJis.h"
#include "tests/unit/StoreTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Literals here are UTF-8, while older group files and the settings hold Shift-JIS bytes, so text
// passes through this function before it is written or compared. 標準, for example, becomes 95 57 8F
// 80.
std::string ansi(const std::string& utf8) { return sjis::bytes(utf8); }

// A group file's bytes: the name, then one path a line, each ending CR LF.
std::string groupBytes(const Lines& lines) {
    std::string bytes;
    // The last line gets its CR LF too, and an empty line becomes a bare CR LF. The lines {"G",
    // "", "b"} therefore give "G\r\n\r\nb\r\n", and no lines give an empty string.
    for (const std::string& line : lines) bytes += ansi(line) + "\r\n";
    return bytes;
}

TStringList listOf(const Lines& lines) {
    TStringList list;
    for (const std::string& line : lines) list.Add(line);
    return list;
}

// A slot is one hexadecimal digit, so slot(10) is "A.GRD". The number must lie between 0 and 15,
// because it indexes the digit string directly. The result is a suffix: the folder puts its base
// name in front, and "0.GRD" appears on disk as TOLVEX0.GRD.
std::string slot(int number) { return std::string(1, "0123456789ABCDEF"[number]) + ".GRD"; }

// The names in the test's folder, upper-cased (the file system keeps the case it
// was given: Windows ignores it), sorted.
Lines folderEntries(const StoreTestFolder& folder) {
    Lines names;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder.path("."))))
        names.push_back(UpperCase(entry.path().filename().u8string()));
    // Directory iteration has no guaranteed order, so the names are sorted to compare with a fixed
    // list. Subfolders are listed as well as files, which the test with a folder in slot 0's place
    // relies on.
    std::sort(names.begin(), names.end());
    return names;
}

// The dialog's resolution with fresh lists, as the dialog's creation runs it.
struct DialogStart {
    TStringList names, groupMap, pictures;
    // Starts at a value that differs from both a list index and the -1 left by a failed
    // resolution, so a resolution that never set it would be noticed.
    int selected = -2;

    // Constructing the object runs the whole resolution, including its writes to the folder, so
    // every group file, list file and settings file must be in place beforehand. If the resolution
    // throws, there is no object left to inspect; the test of a failing take-over therefore calls
    // ResolveDialogGroups itself with its own lists.
    explicit DialogStart(const StoreTestFolder& folder) {
        const TIniFile ini(store::SettingsFilePath(folder.basePath()));
        store::ResolveDialogGroups(folder.basePath(), ini, store::Read(ini, store::keys::GroupName),
                                   store::Read(ini, store::keys::LegacyCount), names, groupMap, pictures, selected);
    }
};

// Runs the slideshow's counterpart of DialogStart on the same folder. It yields just a picture
// list, with no group names and no selected index, and it can also write slot 0, so the order of
// the two starts within one test matters.
Lines slideshowStart(const StoreTestFolder& folder) {
    const TIniFile ini(store::SettingsFilePath(folder.basePath()));
    const store::Settings settings = store::ReadSlideshowSettings(ini);
    TStringList pictures;
    store::ResolveSlideshowList(folder.basePath(), ini, settings.groupName, settings.fileCount, pictures);
    return pictures.Items();
}

TEST(GroupPaths, PlainAndLocaleAwareUpperCase) {
    // The full-width letters ｄｉｒ tell the two path functions apart: the plain one raises only
    // ASCII letters, the locale-aware one also turns ｄｉｒ into ＤＩＲ. 表 and ソ end in byte 0x5C in
    // Shift-JIS, the code of the backslash, so upper-casing or splitting by single bytes could
    // damage them.
    const std::string base = "c:\\ｄｉｒ\\表ソ\\tolvex";
    EXPECT_EQ(store::GroupFilePath(base, 0), "C:\\ｄｉｒ\\表ソ\\TOLVEX0.GRD");
    EXPECT_EQ(store::GroupFilePathLocale(base, 0), "C:\\ＤＩＲ\\表ソ\\TOLVEX0.GRD");
    EXPECT_EQ(store::GroupFilePath(base, 10), "C:\\ｄｉｒ\\表ソ\\TOLVEXA.GRD");
    EXPECT_EQ(store::GroupFilePath(base, 15), "C:\\ｄｉｒ\\表ソ\\TOLVEXF.GRD");
    EXPECT_EQ(store::LegacyListPath(base), "C:\\ｄｉｒ\\表ソ\\TOLVEX.LST");
    EXPECT_EQ(store::LegacyListPathLocale(base), "C:\\ＤＩＲ\\表ソ\\TOLVEX.LST");
}

TEST(GroupReaders, NameReaderTakesLineOneUpToCrOr1A) {
    // Each pair holds the file's bytes and the expected name. The literal with 0x1A is split
    // because a hexadecimal escape would otherwise swallow the following "cd" as more digits. The
    // one with a NUL is built with an explicit length, since a plain C string would end at that
    // NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"abc\r\nC:\\a.jpg\r\n", "abc"},
        {"abc\nC:\\a.jpg\nC:\\b.jpg", "abc\nC:\\a.jpg\nC:\\b.jpg"},  // a LF alone does not end it
        {"ab\x1A"
         "cd\r\n",
         "ab"},
        {"abc", "abc"},
        {"", ""},
        {"\r\nabc", ""},
        {std::string("a\0b\r\n", 5), std::string("a\0b", 3)},
        {"\x95\x5c\x83\x5c\r\nx", "表ソ"},
    };
    for (const auto& [bytes, name] : cases) {
        // A new folder for each case keeps one case's file from being read by the next.
        StoreTestFolder folder;
        folder.write("0.GRD", bytes);
        EXPECT_EQ(store::ReadGroupName(folder.file("0.GRD")), name) << bytes;
    }
}

TEST(GroupReaders, NameReaderOnMissingFileRaisesTheInputOutputError) {
    StoreTestFolder folder;
    try {
        store::ReadGroupName(folder.file("0.GRD"));
        // FAIL returns from the test function instead of throwing, so the handler below cannot
        // catch it by mistake.
        FAIL() << "no error";
    } catch (const EInOutError& error) {
        // 2 is the Windows code for a file that was not found.
        EXPECT_EQ(error.ErrorCode(), 2);
        EXPECT_STREQ(error.what(), "ファイルが見つかりません");
    }
}

TEST(GroupReaders, ListReaderThroughLoadPictureList) {
    struct Case {
        std::string bytes;
        Lines pictures;
    };
    const Case cases[] = {
        {"G\r\na\r\n\r\nb\r\n", {"a", "", "b"}},
        {"G\na\nb", {"a", "b"}},
        {"G\ra\r\nb\n\rc", {"a", "b", "", "c"}},
        {std::string("G\r\na\0b\r\nc\r\n", 12), {"a"}},
        {"G\x1A\r\na\x1A"
         "b\r\n",
         {"a\x1A"
          "b"}},
        {"G", {}},
        {"G\r\n", {}},
        {"G\r\nC:\\\x94\x4e\x95\x5c\\\x83\x5c.jpg\r\n", {"C:\\年表\\ソ.jpg"}},
    };
    for (const Case& c : cases) {
        StoreTestFolder folder;
        folder.write("0.GRD", c.bytes);
        TStringList names, groupMap, pictures;
        store::ReadGroups(folder.basePath(), names, groupMap);
        // The lookup uses the name just as ReadGroups read it. That matters for "G\na\nb", where
        // the name reader finds no CR and takes all the bytes as the name, while the list reader
        // still splits them into three lines.
        store::LoadPictureList(groupMap, names[0], pictures);
        EXPECT_EQ(pictures.Items(), c.pictures) << c.bytes;
    }
}

// Empty, a NUL first, or either behind the UTF-8 mark alone: no line at all.
TEST(GroupReaders, FileWithoutAnyLineFailsToLoadAndLeavesTheListEmpty) {
    for (const std::string& bytes : {std::string(), std::string("\0G\r\na\r\n", 7), std::string("\xEF\xBB\xBF"),
                                     std::string("\xEF\xBB\xBF\0G\r\na\r\n", 10)}) {
        // These bytes include NULs and a byte-order mark, so the trace prints them in escaped form
        // to show which case failed.
        SCOPED_TRACE(testing::PrintToString(bytes));
        StoreTestFolder folder;
        folder.write("0.GRD", bytes);
        // The old entry makes the clearing visible: the list must end up empty even though loading
        // it fails.
        TStringList names, groupMap, pictures = listOf({"old"});
        store::ReadGroups(folder.basePath(), names, groupMap);
        try {
            store::LoadPictureList(groupMap, names[0], pictures);
            FAIL() << "no error";
        } catch (const EStringListError& error) {
            // The index in the message is 0, the place of the name line that the loader expects
            // and does not find.
            EXPECT_STREQ(error.what(), "リストのインデックスが範囲を超えています (0)");
        }
        EXPECT_EQ(pictures.Count(), 0);

        TStringList pictureList;
        // The slideshow's loader fails in the same way as the dialog's, and it too leaves no
        // pictures behind.
        EXPECT_THROW(store::LoadGroupList(folder.basePath(), names[0], pictureList), EStringListError);
        EXPECT_EQ(pictureList.Count(), 0);
    }
}

TEST(GroupStart, NewInstallationWritesStandardGroupInBothWindows) {
    {
        StoreTestFolder folder;
        DialogStart dialog(folder);
        // The folder held no settings, list file or group file, so the new slot 0 consists of the
        // name line alone: 標準 in Shift-JIS and CR LF.
        EXPECT_EQ(folder.read("0.GRD"), "\x95\x57\x8f\x80\r\n");
        EXPECT_EQ(dialog.names.Items(), Lines{"標準"});
        EXPECT_EQ(dialog.groupMap.Items(), Lines{"標準=" + store::GroupFilePath(folder.basePath(), 0)});
        EXPECT_EQ(dialog.selected, 0);
        EXPECT_EQ(dialog.pictures.Count(), 0);
    }
    {
        // The slideshow gets a folder of its own. In the first one the dialog has already written
        // slot 0, so the creation would not be exercised.
        StoreTestFolder folder;
        EXPECT_EQ(slideshowStart(folder), Lines{});
        EXPECT_EQ(folder.read("0.GRD"), "\x95\x57\x8f\x80\r\n");
    }
}

TEST(GroupStart, LegacyKeysAreTakenOverInOrder) {
    struct Case {
        std::string settings;
        Lines pictures;
    };
    // Count sets how many keys are read, and their numbers set the order, whatever their order in
    // the file. With Count=3 an empty File_2 still takes its place, giving a, an empty line and c.
    // File_01 is not File_1, so its case yields one empty path. Zero and negative counts yield no
    // pictures.
    const Case cases[] = {
        {"[File]\r\nCount=2\r\nFile_2=C:\\2.jpg\r\nFile_1=C:\\表\\1.jpg\r\n", {"C:\\表\\1.jpg", "C:\\2.jpg"}},
        {"[File]\r\nCount=3\r\nFile_1=a\r\nFile_3=c\r\nFile_2=\r\n", {"a", "", "c"}},
        {"[File]\r\nCount=1\r\nFile_01=a\r\n", {""}},
        {"[File]\r\nCount=0\r\nFile_1=a\r\n", {}},
        {"[File]\r\nCount=-1\r\nFile_1=a\r\n", {}},
    };
    for (const Case& c : cases) {
        // Each window starts from its own untouched folder, because the first start writes slot 0
        // and a second would find the group instead of taking over the keys.
        for (const bool dialogFirst : {false, true}) {
            StoreTestFolder folder;
            folder.write(".INI", ansi(c.settings));
            if (dialogFirst) {
                DialogStart dialog(folder);
                EXPECT_EQ(dialog.pictures.Items(), c.pictures) << c.settings;
                EXPECT_EQ(dialog.names.Items(), Lines{"標準"});
                EXPECT_EQ(dialog.selected, 0);
            } else {
                EXPECT_EQ(slideshowStart(folder), c.pictures) << c.settings;
            }
            // The expected file is the standard name followed by the pictures, empty ones
            // included, so positions in the list survive the take-over.
            Lines file = {"標準"};
            file.insert(file.end(), c.pictures.begin(), c.pictures.end());
            EXPECT_EQ(folder.read("0.GRD"), groupBytes(file)) << c.settings;
            EXPECT_EQ(folder.read(".INI"), ansi(c.settings));  // the legacy keys stay
        }
    }
}

TEST(GroupStart, LegacyListFileIsPreferredKeptBySlideshowAndDeletedByDialog) {
    StoreTestFolder folder;
    folder.write(".INI", "[File]\r\nCount=1\r\nFile_1=C:\\key.jpg\r\n");
    // The line ends are mixed on purpose: CR LF, then LF alone, then none at the end. All three
    // paths must be read, and slot 0 must come out with CR LF after each line.
    folder.write(".LST", "C:\\1.jpg\r\nC:\\\x95\x5c\\2.jpg\nC:\\3.jpg");
    const Lines three = {"C:\\1.jpg", "C:\\表\\2.jpg", "C:\\3.jpg"};

    // The settings key names key.jpg, which must not appear, because a list file takes precedence
    // over the keys.
    EXPECT_EQ(slideshowStart(folder), three);
    EXPECT_EQ(folder.read("0.GRD"), groupBytes({"標準", "C:\\1.jpg", "C:\\表\\2.jpg", "C:\\3.jpg"}));
    EXPECT_TRUE(folder.exists(".LST"));

    // Slot 0 exists by now, and the dialog still deletes the list file. The deletion therefore
    // does not depend on this same start having done the take-over.
    DialogStart dialog(folder);
    EXPECT_EQ(dialog.pictures.Items(), three);
    EXPECT_EQ(dialog.names.Items(), Lines{"標準"});
    EXPECT_FALSE(folder.exists(".LST"));
}

TEST(GroupStart, DialogTakingOverDeletesTheLegacyListFile) {
    StoreTestFolder folder;
    folder.write(".LST", "C:\\1.jpg\r\n");
    // Here the dialog does both steps in one start. The paths must reach slot 0 before the list
    // file goes, or they would be lost.
    DialogStart dialog(folder);
    EXPECT_EQ(dialog.pictures.Items(), Lines{"C:\\1.jpg"});
    EXPECT_FALSE(folder.exists(".LST"));
    EXPECT_EQ(folder.read("0.GRD"), groupBytes({"標準", "C:\\1.jpg"}));
}

TEST(GroupStart, GroupNameSettingIsMatchedIgnoringCaseByDialogAndExactlyBySlideshow) {
    struct Case {
        std::string setting;
        int dialogSelects;
        Lines slideshowShows;
    };
    // Each row gives the setting, the index the dialog selects and the pictures the slideshow
    // shows. "abc" finds the group ABC at index 1 in the dialog but nothing in the slideshow, and
    // full-width ｂ and Ｂ behave alike. With no match the dialog falls back to index 0, while the
    // slideshow stays empty. "AB" shows that the start of a name is not enough.
    const Case cases[] = {
        {"abc", 1, {}},     {"ABC", 1, {"C:\\abc.jpg"}},
        {"ｂ", 2, {}},      {"Ｂ", 2, {"C:\\b.jpg"}},
        {"nothing", 0, {}}, {"", 0, {}},
        {"AB", 0, {}},
    };
    for (const Case& c : cases) {
        StoreTestFolder folder;
        folder.write(".INI", "[File]\r\nGroupName=" + ansi(c.setting) + "\r\n");
        // Slot 0 must exist, or both starts would take the older lists over instead of looking for
        // the group by its name.
        folder.write("0.GRD", groupBytes({"標準", "C:\\std.jpg"}));
        folder.write("1.GRD", groupBytes({"ABC", "C:\\abc.jpg"}));
        folder.write("2.GRD", groupBytes({"Ｂ", "C:\\b.jpg"}));
        DialogStart dialog(folder);
        EXPECT_EQ(dialog.selected, c.dialogSelects) << c.setting;
        // The expected index also picks the expected picture, one per group, so the selection and
        // the loaded list are checked to agree.
        EXPECT_EQ(dialog.pictures.Items(), Lines{listOf({"C:\\std.jpg", "C:\\abc.jpg", "C:\\b.jpg"})[c.dialogSelects]})
            << c.setting;
        EXPECT_EQ(slideshowStart(folder), c.slideshowShows) << c.setting;
    }
}

TEST(GroupStore, SlotsZeroOneAndThreeListInOrderAndTheNextGroupTakesSlotTwo) {
    StoreTestFolder folder;
    folder.write("0.GRD", groupBytes({"標準"}));
    folder.write("1.GRD", groupBytes({"旅行", "C:\\a.jpg"}));
    folder.write("3.GRD", groupBytes({"表ソ", "C:\\b.jpg"}));
    DialogStart dialog(folder);
    // An index in the list is not a slot number: 表ソ stands at index 2 although its file is slot 3.
    // The path in the map entry is what leads to the file.
    EXPECT_EQ(dialog.names.Items(), (Lines{"標準", "旅行", "表ソ"}));
    EXPECT_EQ(dialog.groupMap.Names(2), "表ソ");
    EXPECT_EQ(dialog.groupMap.Values("表ソ"), store::GroupFilePath(folder.basePath(), 3));

    // The lowest free slot is taken, so this group fills the gap at 2. Slot 3 is in use, which
    // sends the next group to 4.
    store::CreateGroup(folder.basePath(), dialog.groupMap, "新規グループ");
    EXPECT_EQ(folder.read("2.GRD"), groupBytes({"新規グループ"}));
    store::CreateGroup(folder.basePath(), dialog.groupMap, "次");
    EXPECT_EQ(folder.read("4.GRD"), groupBytes({"次"}));
    // New entries go to the end of the map, not to their slot's position, until the groups are
    // read again.
    EXPECT_EQ(dialog.groupMap.Items().back(), "次=" + store::GroupFilePath(folder.basePath(), 4));
    EXPECT_EQ(dialog.names.Count(), 3);  // the selector is the group dialog's to fill
}

TEST(GroupStore, CreateGroupWithEverySlotUsedDoesNothing) {
    StoreTestFolder folder;
    for (int i = 0; i < store::kGroupSlots; ++i) folder.write(slot(i), groupBytes({"g" + std::to_string(i)}));
    TStringList names, groupMap;
    store::ReadGroups(folder.basePath(), names, groupMap);
    // Further checks make sense only with a full directory, so the test stops here if a slot was
    // not listed.
    ASSERT_EQ(groupMap.Count(), 16);
    // With no free slot the call returns without an error, and neither the map nor the last file,
    // F.GRD, changes.
    store::CreateGroup(folder.basePath(), groupMap, "extra");
    EXPECT_EQ(groupMap.Count(), 16);
    EXPECT_EQ(folder.read("F.GRD"), groupBytes({"g15"}));
}

TEST(GroupStore, TwoGroupsWithTheSameNameAreBothListedButLookupsReachTheLowerSlot) {
    StoreTestFolder folder;
    folder.write("0.GRD", groupBytes({"標準"}));
    folder.write("1.GRD", groupBytes({"同名", "C:\\first.jpg"}));
    folder.write("2.GRD", groupBytes({"同名", "C:\\second.jpg"}));
    folder.write(".INI", "[File]\r\nGroupName=" + ansi("同名") + "\r\n");
    DialogStart dialog(folder);
    EXPECT_EQ(dialog.names.Items(), (Lines{"標準", "同名", "同名"}));
    EXPECT_EQ(dialog.selected, 1);
    EXPECT_EQ(dialog.pictures.Items(), Lines{"C:\\first.jpg"});
    EXPECT_EQ(slideshowStart(folder), Lines{"C:\\first.jpg"});

    // Saving goes by name as well, and the first matching entry wins. The second group's file must
    // keep its bytes, since that entry cannot be reached by its name.
    store::SavePictureList(dialog.groupMap, "同名", listOf({"C:\\new.jpg"}));
    EXPECT_EQ(folder.read("1.GRD"), groupBytes({"同名", "C:\\new.jpg"}));
    EXPECT_EQ(folder.read("2.GRD"), groupBytes({"同名", "C:\\second.jpg"}));
}

TEST(GroupStore, LfOnlyFileIsOneLongNameForTheNameReaderAndManyLinesForTheListReader) {
    StoreTestFolder folder;
    folder.write("0.GRD", "LF\nC:\\a.jpg\nC:\\b.jpg\n");
    // With neither CR nor 0x1A in the file, the name reader runs to the end, so the name contains
    // the paths and the line feeds.
    const std::string wholeFile = "LF\nC:\\a.jpg\nC:\\b.jpg\n";
    TStringList names, groupMap, pictures;
    store::ReadGroups(folder.basePath(), names, groupMap);
    EXPECT_EQ(names.Items(), Lines{wholeFile});
    TStringList pictureList;
    // LoadGroupList compares with the name reader's result, not with the list reader's first line.
    // "LF" therefore matches nothing, while the whole text does, and the list reader then drops
    // just its first line.
    EXPECT_FALSE(store::LoadGroupList(folder.basePath(), "LF", pictureList));
    EXPECT_TRUE(store::LoadGroupList(folder.basePath(), wholeFile, pictureList));
    EXPECT_EQ(pictureList.Items(), (Lines{"C:\\a.jpg", "C:\\b.jpg"}));
}

TEST(GroupStore, SavingWritesNameAndPathsWithCrLfAndKeepsEmptyLines) {
    StoreTestFolder folder;
    // The file starts with another name and LF line ends. Saving keeps neither: it writes the
    // complete file anew from the given name and list.
    folder.write("0.GRD", "old name\nC:\\x.jpg");
    TStringList groupMap = listOf({"標準=" + store::GroupFilePath(folder.basePath(), 0)});
    // The repeated path and the empty line must both survive, as the list is kept line by line and
    // duplicates are not merged.
    store::SavePictureList(groupMap, "標準", listOf({"C:\\年表\\ソ.jpg", "", "C:\\a.jpg", "C:\\a.jpg"}));
    EXPECT_EQ(folder.read("0.GRD"),
              "\x95\x57\x8f\x80\r\nC:\\\x94\x4e\x95\x5c\\\x83\x5c.jpg\r\n\r\nC:\\a.jpg\r\nC:\\a.jpg\r\n");
    TStringList pictures;
    store::LoadPictureList(groupMap, "標準", pictures);
    EXPECT_EQ(pictures.Items(), (Lines{"C:\\年表\\ソ.jpg", "", "C:\\a.jpg", "C:\\a.jpg"}));
}

TEST(GroupStore, SavingUnderANameWithoutEntryFailsWithAnEmptyPath) {
    StoreTestFolder folder;
    folder.write("0.GRD", groupBytes({"標準"}));
    TStringList groupMap = listOf({"標準=" + store::GroupFilePath(folder.basePath(), 0)});
    try {
        store::SavePictureList(groupMap, "unknown", listOf({"C:\\a.jpg"}));
        FAIL() << "no error";
    } catch (const EFCreateError& error) {
        // The two spaces surround the empty path: a name without an entry looks up to an empty
        // string, and creating that file is what fails.
        EXPECT_STREQ(error.what(), "ファイル  を作成できません");
    }
    EXPECT_EQ(folder.read("0.GRD"), groupBytes({"標準"}));
}

TEST(GroupStore, LoadingANameWithoutEntryOrFileLeavesTheListEmpty) {
    StoreTestFolder folder;
    // The entry points to slot 5, where no file exists, so the two calls below cover a name
    // without an entry and an entry without a file.
    TStringList groupMap = listOf({"gone=" + store::GroupFilePath(folder.basePath(), 5)});
    TStringList pictures = listOf({"old"});
    store::LoadPictureList(groupMap, "unknown", pictures);
    EXPECT_EQ(pictures.Count(), 0);
    // Filled again so that the second call has something to clear as well.
    pictures.Add("old");
    store::LoadPictureList(groupMap, "GONE", pictures);
    EXPECT_EQ(pictures.Count(), 0);
}

TEST(GroupStore, RenameRewritesLineOneAtOnceAndReplacesTheEntryInPlace) {
    StoreTestFolder folder;
    folder.write("0.GRD", groupBytes({"標準"}));
    folder.write("1.GRD", groupBytes({"旅行", "C:\\表\\a.jpg"}));
    folder.write("2.GRD", groupBytes({"家族"}));
    TStringList names, groupMap;
    store::ReadGroups(folder.basePath(), names, groupMap);
    store::RenameGroup(groupMap, "旅行", "旅行2026");
    // The renamed entry keeps index 1 and its path, so its neighbours keep their indexes and the
    // group stays in the same slot.
    EXPECT_EQ(groupMap.Items(), (Lines{"標準=" + store::GroupFilePath(folder.basePath(), 0),
                                       "旅行2026=" + store::GroupFilePath(folder.basePath(), 1),
                                       "家族=" + store::GroupFilePath(folder.basePath(), 2)}));
    // The literal is split before 2026 because the digits would otherwise be read as part of the
    // escape \x73.
    EXPECT_EQ(folder.read("1.GRD"),
              "\x97\xb7\x8d\x73"
              "2026\r\nC:\\\x95\x5c\\a.jpg\r\n");
    EXPECT_EQ(folder.read("0.GRD"), groupBytes({"標準"}));
    EXPECT_EQ(folder.read("2.GRD"), groupBytes({"家族"}));

    // The next start lists it by its new name with its list.
    TStringList restartNames, restartMap, pictures;
    // Reading into new lists checks what the files hold, independently of the map that the rename
    // changed in memory.
    store::ReadGroups(folder.basePath(), restartNames, restartMap);
    EXPECT_EQ(restartNames.Items(), (Lines{"標準", "旅行2026", "家族"}));
    store::LoadPictureList(restartMap, "旅行2026", pictures);
    EXPECT_EQ(pictures.Items(), Lines{"C:\\表\\a.jpg"});

    store::RenameGroup(groupMap, "TRAVEL", "x");  // no entry: nothing changes
    EXPECT_EQ(groupMap.Count(), 3);
    EXPECT_EQ(groupMap.Names(1), "旅行2026");
    // No further file may remain after the renames, such as a working copy beside the groups.
    EXPECT_EQ(folderEntries(folder), (Lines{"TOLVEX0.GRD", "TOLVEX1.GRD", "TOLVEX2.GRD"}));
}

// Whatever line 1 ends with and whatever follows it, the bytes after line 1's end are
// kept as they were; the new name ends with CR LF, so that the name reader stops there.
TEST(GroupStore, RenameKeepsEveryByteAfterLineOne) {
    const std::string longName(4095, 'N');  // its CR is the last byte of the name reader's first piece
    // An empty line, a 0x5C trail byte, 0x1A, a NUL, 0xFF and doubled CRs would each be changed or
    // cut by code that handled the rest as text. The NUL is added as a character because a literal
    // would end there.
    const std::string oddBytes = std::string("\r\nC:\\\x95\x5c\x1a\n") + '\0' + "\xff\r\rend";
    std::string longList;
    // Each line takes 14 bytes plus the digits of its number, and the digits add up to 88,890, so
    // the list is 368,890 bytes long. That forces the rest of the file to be copied in more than
    // one piece.
    for (int i = 0; i < 20000; ++i) longList += "C:\\\x94\x4e\x95\x5c\\" + std::to_string(i) + ".jpg\r\n";
    struct Case {
        const char* what;
        std::string oldName, before, after;
    };
    const Case cases[] = {
        {"CR LF", "G", "G\r\nC:\\a.jpg\r\nC:\\b.jpg\r\n", "new\r\nC:\\a.jpg\r\nC:\\b.jpg\r\n"},
        {"the name alone", "G", "G", "new\r\n"},
        {"the name and its line end", "G", "G\r\n", "new\r\n"},
        {"CR alone", "G", "G\rC:\\a.jpg\r\n", "new\r\nC:\\a.jpg\r\n"},
        {"LF alone: the name reader's name is the whole file", "G\nC:\\a.jpg\nC:\\b.jpg", "G\nC:\\a.jpg\nC:\\b.jpg",
         "new\r\nC:\\a.jpg\nC:\\b.jpg"},
        {"odd bytes after line 1", "G", "G\r\n" + oddBytes, "new\r\n" + oddBytes},
        {"a name that fills the first piece", longName, longName + "\r\nC:\\a.jpg\r\n", "new\r\nC:\\a.jpg\r\n"},
        {"a list longer than a piece", "G", "G\r\n" + longList, "new\r\n" + longList},
    };
    for (const Case& c : cases) {
        StoreTestFolder folder;
        folder.write("0.GRD", c.before);
        TStringList groupMap;
        // The entry is added by hand so that its name is exactly the case's old name, line feeds
        // and all.
        groupMap.Add(c.oldName + "=" + store::GroupFilePath(folder.basePath(), 0));
        store::RenameGroup(groupMap, c.oldName, "new");
        EXPECT_EQ(folder.read("0.GRD"), c.after) << c.what;
        EXPECT_EQ(store::ReadGroupName(folder.file("0.GRD")), "new") << c.what;
        EXPECT_EQ(groupMap.Items(), Lines{"new=" + store::GroupFilePath(folder.basePath(), 0)}) << c.what;
        EXPECT_EQ(folderEntries(folder), Lines{"TOLVEX0.GRD"}) << c.what;
    }
}

TEST(GroupStore, RenameRewritesTheFileOfTheEntryBearingTheNameExactly) {
    StoreTestFolder folder;
    folder.write("0.GRD", groupBytes({"abc", "C:\\0.jpg"}));
    folder.write("1.GRD", groupBytes({"ABC", "C:\\1.jpg"}));
    TStringList names, groupMap;
    store::ReadGroups(folder.basePath(), names, groupMap);
    // The two names differ only in case. A lookup ignoring case would reach abc first and rewrite
    // slot 0, giving the wrong group the new name.
    store::RenameGroup(groupMap, "ABC", "def");
    EXPECT_EQ(folder.read("0.GRD"), groupBytes({"abc", "C:\\0.jpg"}));
    EXPECT_EQ(folder.read("1.GRD"), groupBytes({"def", "C:\\1.jpg"}));
    EXPECT_EQ(groupMap.Items(), (Lines{"abc=" + store::GroupFilePath(folder.basePath(), 0),
                                       "def=" + store::GroupFilePath(folder.basePath(), 1)}));
}

TEST(GroupStore, ARenameThatCannotReadTheFileKeepsTheNameWithTheOpenError) {
    StoreTestFolder folder;
    folder.write("0.GRD", groupBytes({"標準"}));
    TStringList names, groupMap;
    store::ReadGroups(folder.basePath(), names, groupMap);
    // The map now has an entry whose file does not exist, as when a file disappears after the
    // groups were read.
    groupMap.Add("gone=" + store::GroupFilePath(folder.basePath(), 5));
    try {
        store::RenameGroup(groupMap, "gone", "back");
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "ファイル " + store::GroupFilePath(folder.basePath(), 5) + " は開けません");
    }
    // The map changes only after the file was rewritten, so after an error it still agrees with
    // the disk. The failed rename must not create slot 5 either.
    EXPECT_EQ(groupMap.Names(1), "gone");
    EXPECT_EQ(folderEntries(folder), Lines{"TOLVEX0.GRD"});
}

TEST(GroupStore, DeleteRemovesFileAndEntryAndAMissingFileChangesNothing) {
    StoreTestFolder folder;
    folder.write("0.GRD", groupBytes({"標準"}));
    folder.write("1.GRD", groupBytes({"旅行"}));
    TStringList names, groupMap;
    store::ReadGroups(folder.basePath(), names, groupMap);
    store::DeleteGroup(groupMap, "旅行");
    EXPECT_FALSE(folder.exists("1.GRD"));
    EXPECT_EQ(groupMap.Count(), 1);

    // Slot 9 has no file, so there is nothing to delete. The entry stays and no error is raised,
    // which leaves 標準 and ghost in the map.
    groupMap.Add("ghost=" + store::GroupFilePath(folder.basePath(), 9));
    store::DeleteGroup(groupMap, "ghost");
    EXPECT_EQ(groupMap.Count(), 2);
}

TEST(GroupStore, NamesHoldingEqualsSignAreRefusedBeforeAnythingChanges) {
    StoreTestFolder folder;
    folder.write("0.GRD", groupBytes({"標準"}));
    TStringList names, groupMap;
    store::ReadGroups(folder.basePath(), names, groupMap);
    try {
        // Map entries have the form name=path, and the first "=" separates them. A group a=b would
        // be found as a, with a path beginning with "b=", so the name is refused before a file or
        // an entry is made.
        store::CreateGroup(folder.basePath(), groupMap, "a=b");
        FAIL() << "no error";
    } catch (const store::EGroupNameError& error) {
        EXPECT_EQ(error.Message(), "[ a=b ]のグループ名には「=」は使えません。\r\r別名で入力して下さい。");
    }
    EXPECT_FALSE(folder.exists("1.GRD"));
    EXPECT_EQ(groupMap.Count(), 1);

    EXPECT_THROW(store::RenameGroup(groupMap, "標準", "標=準"), store::EGroupNameError);
    EXPECT_EQ(groupMap.Names(0), "標準");
}

TEST(GroupStart, SlotZeroDeletedIsTakenOverAgainAndNewStandardIsSelected) {
    StoreTestFolder folder;
    folder.write(".INI", "[File]\r\nGroupName=" + ansi("旅行") + "\r\nCount=1\r\nFile_1=C:\\old.jpg\r\n");
    folder.write("1.GRD", groupBytes({"旅行", "C:\\t.jpg"}));
    folder.write("3.GRD", groupBytes({"家族"}));
    // Slot 0 alone decides about the take-over: the other groups do not prevent it. The start that
    // creates 標準 selects it, although the settings name 旅行.
    DialogStart dialog(folder);
    EXPECT_EQ(dialog.names.Items(), (Lines{"標準", "旅行", "家族"}));
    EXPECT_EQ(dialog.selected, 0);
    EXPECT_EQ(dialog.pictures.Items(), Lines{"C:\\old.jpg"});
    EXPECT_EQ(folder.read("0.GRD"), groupBytes({"標準", "C:\\old.jpg"}));
    EXPECT_EQ(slideshowStart(folder), Lines{"C:\\t.jpg"});  // slot 0 exists again: by name
}

TEST(GroupStore, NewGroupAfterSlotZeroWasDeletedTakesSlotZero) {
    StoreTestFolder folder;
    folder.write("0.GRD", groupBytes({"標準"}));
    folder.write("1.GRD", groupBytes({"旅行"}));
    TStringList names, groupMap;
    store::ReadGroups(folder.basePath(), names, groupMap);
    // Slot 0 has no special protection. Once deleted it is the lowest free slot, and the next new
    // group gets it whatever its name.
    store::DeleteGroup(groupMap, "標準");
    store::CreateGroup(folder.basePath(), groupMap, "新規");
    EXPECT_EQ(folder.read("0.GRD"), groupBytes({"新規"}));
    EXPECT_EQ(groupMap.Items().back(), "新規=" + store::GroupFilePath(folder.basePath(), 0));
}

TEST(GroupStart, TakeOverThatCannotWriteSlotZeroLeavesTheListAndReadsNoGroups) {
    StoreTestFolder folder;
    folder.write(".LST", "C:\\1.jpg\r\nC:\\2.jpg\r\n");
    folder.write("1.GRD", groupBytes({"旅行"}));
    // A folder with slot 0's name is not a group file, so the take-over starts, but it also keeps
    // a file from being created there. That makes the write fail reliably.
    std::filesystem::create_directory(std::filesystem::u8path(store::GroupFilePath(folder.basePath(), 0)));
    const std::string slotZero = store::GroupFilePath(folder.basePath(), 0);

    TStringList names, groupMap, pictures;
    // Neither a valid index for this folder nor -1, so the check below proves that the call reset
    // it.
    int selected = 7;
    const TIniFile ini(store::SettingsFilePath(folder.basePath()));
    try {
        store::ResolveDialogGroups(folder.basePath(), ini, "標準", 0, names, groupMap, pictures, selected);
        FAIL() << "no error";
    } catch (const EFCreateError& error) {
        // The path in the message is the locale-aware one, unlike the map entries, which use the
        // plain form.
        EXPECT_EQ(error.Message(),
                  "ファイル " + store::GroupFilePathLocale(folder.basePath(), 0) + " を作成できません");
    }
    // The list was read before the write failed, so the pictures are available even though no
    // group could be read.
    EXPECT_EQ(pictures.Items(), (Lines{"C:\\1.jpg", "C:\\2.jpg"}));
    EXPECT_EQ(names.Count(), 0);
    EXPECT_EQ(groupMap.Count(), 0);
    EXPECT_EQ(selected, -1);
    // The list file outlives the failure. It still holds the paths, as slot 0 was never written,
    // and a later start can take them over.
    EXPECT_TRUE(folder.exists(".LST"));

    TStringList pictureList;
    EXPECT_THROW(store::ResolveSlideshowList(folder.basePath(), ini, "標準", 0, pictureList), EFCreateError);
    EXPECT_EQ(pictureList.Items(), (Lines{"C:\\1.jpg", "C:\\2.jpg"}));
    // The folder in slot 0's place is still there and empty, and no copy was left beside it.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(slotZero)));
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(slotZero)));
    EXPECT_EQ(folderEntries(folder), (Lines{"TOLVEX.LST", "TOLVEX0.GRD", "TOLVEX1.GRD"}));
}

TEST(GroupStart, ALegacyListPathHoldingAFolderIsNoListFileAndTheKeysAreTakenOver) {
    for (const bool dialogFirst : {false, true}) {
        StoreTestFolder folder;
        // The path exists but is not a file, so a check for mere existence would choose it over
        // the keys.
        std::filesystem::create_directory(std::filesystem::u8path(folder.file(".LST")));
        folder.write(".INI", "[File]\r\nCount=1\r\nFile_1=C:\\key.jpg\r\n");
        // Read as a list file, the folder would raise the open error.
        if (dialogFirst) {
            DialogStart dialog(folder);
            EXPECT_EQ(dialog.pictures.Items(), Lines{"C:\\key.jpg"});
        } else {
            EXPECT_EQ(slideshowStart(folder), Lines{"C:\\key.jpg"});
        }
        EXPECT_EQ(folder.read("0.GRD"), groupBytes({"標準", "C:\\key.jpg"}));
        EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::u8path(folder.file(".LST"))));
    }
}

// Paths the ANSI code page cannot hold. A group file keeps the code page as long as
// it holds every line, and is otherwise written in UTF-8 behind the byte-order mark,
// CR LF and all; both readers take both forms.
const std::string kUtf8Mark = "\xEF\xBB\xBF";

std::string utf8GroupBytes(const Lines& lines) {
    std::string bytes = kUtf8Mark;
    // The mark stands once at the front of the file, not on each line, and the lines are already
    // UTF-8, so they are copied unconverted.
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

// The group directory of the group files in the folder.
TStringList readGroupMap(const StoreTestFolder& folder) {
    // The names are read only because ReadGroups fills both lists; callers of this function need
    // just the map.
    TStringList names, groupMap;
    store::ReadGroups(folder.basePath(), names, groupMap);
    return groupMap;
}

struct NameCase {
    const char* what;
    std::string path;
    bool ansi;  // the code page holds it
};

// The emoji and 𠮷 take four bytes in UTF-8 and two units in UTF-16, so they also catch code that
// handles one unit at a time. The last row is the contrast: difficult bytes, but a path the code
// page holds, so its file must stay in the older form.
const NameCase kNameCases[] = {
    {"Latin with accents", "C:\\写真\\café.jpg", false},
    {"Hangul", "C:\\사진\\사진.bmp", false},
    {"simplified Chinese", "C:\\这里\\这说.jpg", false},
    {"an emoji", "C:\\\xF0\x9F\x98\x80.bmp", false},
    {"𠮷, outside the basic plane", "C:\\\xF0\xA0\xAE\xB7野家\\a.jpg", false},
    {"Shift-JIS with 0x5C trail bytes", "C:\\年表\\ソ.jpg", true},
};

TEST(GroupFileForms, EveryNameComesBackWholeThroughSaveReloadAndBothWindows) {
    for (const NameCase& c : kNameCases) {
        StoreTestFolder folder;
        folder.write("0.GRD", groupBytes({"標準"}));
        folder.write("1.GRD", groupBytes({"旅行"}));
        TStringList names, groupMap;
        store::ReadGroups(folder.basePath(), names, groupMap);
        // The tested path stands between ordinary ones and an empty line. One path outside the
        // code page changes the form of the whole file, so 表 is written in UTF-8 there as well.
        const Lines pictures = {"C:\\a.jpg", c.path, "", "C:\\表.jpg"};
        store::SavePictureList(groupMap, "旅行", listOf(pictures));
        Lines file = {"旅行"};
        file.insert(file.end(), pictures.begin(), pictures.end());
        if (c.ansi)
            EXPECT_EQ(folder.read("1.GRD"), groupBytes(file)) << c.what;
        else
            EXPECT_EQ(folder.read("1.GRD"), utf8GroupBytes(file)) << c.what;

        TStringList reloadedNames, reloadedMap, reloaded;
        store::ReadGroups(folder.basePath(), reloadedNames, reloadedMap);
        EXPECT_EQ(reloadedNames.Items(), (Lines{"標準", "旅行"})) << c.what;
        store::LoadPictureList(reloadedMap, "旅行", reloaded);
        EXPECT_EQ(reloaded.Items(), pictures) << c.what;

        // The slideshow matches line 1 exactly, as in a file of the code page.
        TStringList shown;
        EXPECT_TRUE(store::LoadGroupList(folder.basePath(), "旅行", shown)) << c.what;
        EXPECT_EQ(shown.Items(), pictures) << c.what;
        TStringList other;
        // The mark belongs to the file's form, not to the name: a name with the mark in front must
        // not match, and neither must the first character of the name alone.
        EXPECT_FALSE(store::LoadGroupList(folder.basePath(), "\xEF\xBB\xBF旅行", other)) << c.what;
        EXPECT_FALSE(store::LoadGroupList(folder.basePath(), "旅", other)) << c.what;
        EXPECT_EQ(other.Count(), 0) << c.what;
    }
}

TEST(GroupFileForms, AFileOfOlderVersionsIsReadAndWrittenBackByteForByte) {
    StoreTestFolder folder;
    const std::string older =
        "\x97\xB7\x8D\x73\r\n"                    // 旅行
        "C:\\\x94\x4E\x95\x5C\\\x83\x5C.jpg\r\n"  // C:\年表\ソ.jpg
        "\r\n"
        "C:\\\xB1.jpg\r\n";  // C:\ｱ.jpg
    folder.write("0.GRD", older);
    TStringList names, groupMap, pictures;
    store::ReadGroups(folder.basePath(), names, groupMap);
    EXPECT_EQ(names.Items(), Lines{"旅行"});
    store::LoadPictureList(groupMap, "旅行", pictures);
    EXPECT_EQ(pictures.Items(), (Lines{"C:\\年表\\ソ.jpg", "", "C:\\ｱ.jpg"}));
    // The list is saved as it was loaded, so the bytes can match only if reading and writing are
    // exact inverses, including the empty line and the half-width ｱ.
    store::SavePictureList(groupMap, "旅行", pictures);
    EXPECT_EQ(folder.read("0.GRD"), older);
}

TEST(GroupFileForms, ALineTheCodePageCannotHoldSwitchesTheFormAndItsRemovalSwitchesBack) {
    StoreTestFolder folder;
    folder.write("0.GRD", groupBytes({"標準"}));
    TStringList groupMap = readGroupMap(folder);
    const Lines held = {"C:\\年表\\ソ.jpg", "C:\\a.jpg"};
    store::SavePictureList(groupMap, "標準", listOf(held));
    // Kept for the last check, where the list is back to these two paths and the file must have
    // these very bytes again.
    const std::string ansiBytes = folder.read("0.GRD");
    EXPECT_EQ(ansiBytes, groupBytes({"標準", "C:\\年表\\ソ.jpg", "C:\\a.jpg"}));

    Lines added = held;
    added.push_back("C:\\사진.jpg");
    store::SavePictureList(groupMap, "標準", listOf(added));
    EXPECT_EQ(folder.read("0.GRD"), utf8GroupBytes({"標準", "C:\\年表\\ソ.jpg", "C:\\a.jpg", "C:\\사진.jpg"}));

    // A rename keeps the file's form and every byte after line 1.
    store::RenameGroup(groupMap, "標準", "旅行");
    EXPECT_EQ(folder.read("0.GRD"), utf8GroupBytes({"旅行", "C:\\年表\\ソ.jpg", "C:\\a.jpg", "C:\\사진.jpg"}));
    store::RenameGroup(groupMap, "旅行", "標準");

    TStringList loaded;
    store::LoadPictureList(groupMap, "標準", loaded);
    EXPECT_EQ(loaded.Items(), added);
    // Index 2 is the Hangul path, the one line that needed UTF-8. The form is chosen anew at each
    // save from the lines themselves, not from the file's present form.
    loaded.Delete(2);
    store::SavePictureList(groupMap, "標準", loaded);
    EXPECT_EQ(folder.read("0.GRD"), ansiBytes);
}

// A name the code page cannot hold is kept by the UTF-8 form: a new group's file is
// written in it, and a rename turns a file of the code page into it whole, its list
// converted. A name holding "=" is still refused before anything changes.
TEST(GroupFileForms, NamesTheCodePageCannotHoldAreKeptInUtf8GroupFiles) {
    // None of these paths needs UTF-8, so the name alone causes the change of form in this test.
    const Lines list = {"C:\\年表\\ソ.jpg", "", "C:\\ｱ.jpg"};
    for (const std::string name : {"café", "사진", "\xF0\x9F\x98\x80", "\xF0\xA0\xAE\xB7野家"}) {
        StoreTestFolder folder;
        Lines file = {"標準"};
        file.insert(file.end(), list.begin(), list.end());
        folder.write("0.GRD", groupBytes(file));
        TStringList groupMap = readGroupMap(folder);
        store::CreateGroup(folder.basePath(), groupMap, name);
        EXPECT_EQ(folder.read("1.GRD"), utf8GroupBytes({name})) << name;

        // The new name joins characters the code page holds with some it does not, and a single
        // one of the latter is enough to convert the file.
        const std::string renamed = "旅行 " + name;
        store::RenameGroup(groupMap, "標準", renamed);
        file[0] = renamed;
        EXPECT_EQ(folder.read("0.GRD"), utf8GroupBytes(file)) << name;
        EXPECT_EQ(groupMap.Items(), (Lines{renamed + "=" + store::GroupFilePath(folder.basePath(), 0),
                                           name + "=" + store::GroupFilePath(folder.basePath(), 1)}))
            << name;

        TStringList names, reloadedMap, pictures, shown;
        store::ReadGroups(folder.basePath(), names, reloadedMap);
        EXPECT_EQ(names.Items(), (Lines{renamed, name})) << name;
        store::LoadPictureList(reloadedMap, renamed, pictures);
        EXPECT_EQ(pictures.Items(), list) << name;
        // The return value is the slot the group was found in, here 0, since the renamed group
        // keeps its file.
        EXPECT_EQ(store::LoadGroupListSlot(folder.basePath(), renamed, shown), 0) << name;
        EXPECT_EQ(shown.Items(), list) << name;

        // Taken after the successful rename, so the comparison below shows that the refused calls
        // left slot 0 alone.
        const std::string before = folder.read("0.GRD");
        try {
            store::CreateGroup(folder.basePath(), groupMap, name + "=");
            // Unlike FAIL, this records the failure without leaving the function, so the remaining
            // names are still tried.
            ADD_FAILURE() << "no error: " << name;
        } catch (const store::EGroupNameError& error) {
            EXPECT_EQ(error.Message(),
                      "[ " + name + "= ]のグループ名には「=」は使えません。\r\r別名で入力して下さい。");
        }
        EXPECT_THROW(store::RenameGroup(groupMap, renamed, "=" + name), store::EGroupNameError) << name;
        EXPECT_FALSE(folder.exists("2.GRD")) << name;
        EXPECT_EQ(folder.read("0.GRD"), before) << name;
        EXPECT_EQ(groupMap.Count(), 2) << name;
    }
}

TEST(GroupFileForms, ALegacyListFileInUtf8IsTakenOverWholeByBothWindows) {
    for (const bool dialogFirst : {false, true}) {
        StoreTestFolder folder;
        // The mark must not end up in the first path. Because of café.jpg, slot 0 is written in
        // UTF-8 too, with the group's name placed between the mark and the paths.
        folder.write(".LST", kUtf8Mark + "C:\\café.jpg\r\nC:\\表.jpg\r\n");
        const Lines list = {"C:\\café.jpg", "C:\\表.jpg"};
        if (dialogFirst) {
            DialogStart dialog(folder);
            EXPECT_EQ(dialog.pictures.Items(), list);
        } else {
            EXPECT_EQ(slideshowStart(folder), list);
        }
        EXPECT_EQ(folder.read("0.GRD"), utf8GroupBytes({"標準", "C:\\café.jpg", "C:\\表.jpg"})) << dialogFirst;
    }
}

}  // namespace
