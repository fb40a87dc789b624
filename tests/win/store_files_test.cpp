// The store on the Windows file system: Shift-JIS folders whose names hold 0x5C
// trail bytes, folders and files that cannot be written, and files held open by
// another program.
#include "base/CodePage.h"
#include "base/Files.h"
#include "base/Handles.h"
#include "store/GroupStore.h"
#include "store/PositionFile.h"
#include "store/Settings.h"
#include "tests/unit/TempFolder.h"
#include "tests/win/PlatformCodePage.h"
#include "tests/win/StoreLockedFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Builds the bytes a group file should hold: the group's name on the first line, then one picture
// path per line, each ended by CRLF. The text goes through the platform's conversion rather than
// the store's own, so a fault in the store's tables cannot hide in the expected value. {"標準",
// "C:\\a.jpg"} gives two lines, {"標準"} a group with no pictures.
std::string groupBytes(const Lines& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += platformToAnsi(line) + "\r\n";
    return bytes;
}

// The names of the files in a folder, as the file system holds them.
Lines fileNames(const std::string& folder) {
    Lines names;
    WIN32_FIND_DATAW found;
    FindHandle search(FindFirstFileW(codepage::widen(folder + "\\*").c_str(), &found));
    // A search that cannot start gives an empty list, the same answer as a folder without files.
    if (!search) return names;
    do {
        // FindFirstFileW has already filled in the first entry, so it is handled before
        // FindNextFileW is asked for another. Skipping directories also drops "." and "..", so the
        // counts the tests check are counts of files alone.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(codepage::narrow(found.cFileName));
    } while (FindNextFileW(search.get(), &found));
    return names;
}

// A handle on the file that admits nobody else, as another program may hold one.
HANDLE holdExclusively(const std::string& path) {
    // A share mode of 0 makes other opens of the file fail with error 32, a sharing violation,
    // until the handle is closed. OPEN_EXISTING means the file must be there first. The caller
    // owns the handle and has to check it, since a failure comes back as an invalid handle.
    return CreateFileW(codepage::widen(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Runs the group resolution of a starting dialog in its constructor and keeps what it filled in.
// The settings object lives only for that call, so a test that saves settings later opens its own.
// selected starts at -2, which cannot be mistaken for an index or for the -1 that stands for no
// selection.
struct DialogStart {
    TStringList names, groupMap, pictures;
    int selected = -2;
    explicit DialogStart(const std::string& basePath) {
        const TIniFile ini(store::SettingsFilePath(basePath));
        store::ResolveDialogGroups(basePath, ini, store::Read(ini, store::keys::GroupName),
                                   store::Read(ini, store::keys::LegacyCount), names, groupMap, pictures, selected);
    }
};

TEST(StoreShiftJisPaths, GroupAndSettingsFilesLandBesideAnExecutableInAFolderWith5CTrailBytes) {
    TempFolder temp;
    const std::string folder = temp.path("年表") + "\\ソ表示";  // 0x94 0x4E 0x95 0x5C, 0x83 0x5C 0x95 0x5C
    // CreateDirectoryW makes one level at a time, so the parent has to exist before the folder
    // inside it.
    ASSERT_TRUE(CreateDirectoryW(codepage::widen(temp.path("年表")).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(codepage::widen(folder).c_str(), nullptr));
    const std::string basePath = store::BasePath(folder + "\\ソtolvex.scr");
    // The legacy list is spelled out as Shift-JIS bytes, so the input does not depend on the
    // conversion being tested. The last byte of 表 is 0x5C and a real separator follows it, so code
    // that splits by bytes would cut the path in the wrong place.
    files::writeAllReplacing(folder + "\\ソtolvex.LST", "C:\\\x94\x4e\x95\x5c\\a.jpg\r\n");

    // Starting the dialog takes the legacy list over as group file 0. CreateGroup then gets number
    // 1, which is why the new group's bytes are looked for in the file ending in 1.GRD.
    DialogStart dialog(basePath);
    EXPECT_EQ(dialog.pictures.Items(), Lines{"C:\\年表\\a.jpg"});
    store::CreateGroup(basePath, dialog.groupMap, "表");
    store::SavePictureList(dialog.groupMap, "表", dialog.pictures);
    TIniFile ini(store::SettingsFilePath(basePath));
    store::SaveDialogSettings(ini, {20, 0, clBlack, "表"}, nullptr);

    Lines names = fileNames(folder);
    // The search order is the file system's own, so the names are sorted before comparing. The
    // .LST file is missing from the expected names because the take-over removes it.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Lines{"ソTOLVEX0.GRD", "ソTOLVEX1.GRD", "ソtolvex.INI"}));
    EXPECT_EQ(files::readAll(folder + "\\ソTOLVEX1.GRD"), "\x95\x5c\r\nC:\\\x94\x4e\x95\x5c\\a.jpg\r\n");

    TStringList pictureList;
    // The group's name is read back from the settings saved above, so this follows the whole way
    // from the dialog's save to the slideshow's list.
    store::ResolveSlideshowList(basePath, ini, store::ReadSlideshowSettings(ini).groupName, 0, pictureList);
    EXPECT_EQ(pictureList.Items(), Lines{"C:\\年表\\a.jpg"});
}

TEST(StoreUnwritable, ReadOnlyFolderRefusesEveryWriteAndKeepsTheOldFiles) {
    TempFolder temp;
    const std::string basePath = temp.path("Tolvex");
    const std::string settings = "[Time]\r\nCount=50\r\n";
    files::writeAllReplacing(basePath + ".INI", settings);
    // Written as Tolvex0.GRD while the store builds its group file names in capitals; both reach
    // the same file because Windows compares names without regard to case.
    files::writeAllReplacing(basePath + "0.GRD", groupBytes({"標準", "C:\\a.jpg"}));
    TStringList names, groupMap;
    store::ReadGroups(basePath, names, groupMap);

    // The files and the group map must be made before the folder is locked. Being declared after
    // temp, the lock is destroyed before it.
    StoreLockedFolder locked(temp.path());
    ASSERT_TRUE(locked.locked());

    bool listSaved = false;
    TIniFile ini(store::SettingsFilePath(basePath));
    try {
        store::SaveDialogSettings(ini, {70, 1, clRed, "標準"}, [&] { listSaved = true; });
        FAIL() << "no error";
    } catch (const EIniFileException& error) {
        EXPECT_EQ(error.Message(), basePath + ".INI に書き込めません");
    }
    // The callback must not run when the settings cannot be written, otherwise the list would be
    // saved without the settings that belong to it.
    EXPECT_FALSE(listSaved);

    EXPECT_THROW(store::SavePictureList(groupMap, "標準", TStringList()), EFCreateError);
    try {
        store::CreateGroup(basePath, groupMap, "新規グループ");
        FAIL() << "no error";
    } catch (const EFCreateError& error) {
        // Number 0 is taken by the existing group, so the refused file is number 1.
        EXPECT_EQ(error.Message(), "ファイル " + store::GroupFilePath(basePath, 1) + " を作成できません");
    }
    // A group enters the map only once its file exists, so the failed creation leaves the one
    // entry read at the start.
    EXPECT_EQ(groupMap.Count(), 1);
    store::DeleteGroup(groupMap, "標準");  // cannot delete: nothing changes
    EXPECT_EQ(groupMap.Count(), 1);
    EXPECT_THROW(store::RenameGroup(groupMap, "標準", "旅行"), EFCreateError);
    EXPECT_EQ(groupMap.Names(0), "標準");

    EXPECT_EQ(files::readAll(basePath + ".INI"), settings);
    EXPECT_EQ(files::readAll(basePath + "0.GRD"), groupBytes({"標準", "C:\\a.jpg"}));
    // Still the two files from the start: the refused writes left no temporary or half-made file
    // behind.
    EXPECT_EQ(fileNames(temp.path()).size(), 2u);
}

TEST(StoreUnwritable, TakeOverIntoAReadOnlyFolderKeepsTheListAndTheLegacyFile) {
    TempFolder temp;
    const std::string basePath = temp.path("Tolvex");
    files::writeAllReplacing(basePath + ".LST", "C:\\1.jpg\r\n");
    StoreLockedFolder locked(temp.path());
    ASSERT_TRUE(locked.locked());

    TStringList names, groupMap, pictures;
    // Starts at 0 so that the -1 checked below has to come from the call.
    int selected = 0;
    const TIniFile ini(store::SettingsFilePath(basePath));
    EXPECT_THROW(store::ResolveDialogGroups(basePath, ini, "標準", 0, names, groupMap, pictures, selected),
                 EFCreateError);
    // The legacy pictures are loaded before the group file is created, so they are in the caller's
    // list even though the call ends in an exception. The names stay empty because no group came
    // into being.
    EXPECT_EQ(pictures.Items(), Lines{"C:\\1.jpg"});
    EXPECT_EQ(names.Count(), 0);
    EXPECT_EQ(selected, -1);
    EXPECT_TRUE(files::fileExists(basePath + ".LST"));

    TStringList pictureList;
    EXPECT_THROW(store::ResolveSlideshowList(basePath, ini, "標準", 0, pictureList), EFCreateError);
    EXPECT_EQ(pictureList.Items(), Lines{"C:\\1.jpg"});
}

// Here the folder accepts new files and only the two existing ones are protected, so the refusal
// has to come from replacing them.
TEST(StoreUnwritable, ReadOnlyFilesAreNotReplaced) {
    TempFolder temp;
    const std::string basePath = temp.path("Tolvex");
    files::writeAllReplacing(basePath + ".INI", "[Time]\r\nCount=50\r\n");
    files::writeAllReplacing(basePath + "0.GRD", groupBytes({"標準"}));
    for (const char* suffix : {".INI", "0.GRD"})
        ASSERT_TRUE(SetFileAttributesW(codepage::widen(basePath + suffix).c_str(), FILE_ATTRIBUTE_READONLY));

    TIniFile ini(store::SettingsFilePath(basePath));
    EXPECT_THROW(ini.WriteInteger("Time", "Count", 70), EIniFileException);
    TStringList names, groupMap;
    store::ReadGroups(basePath, names, groupMap);
    EXPECT_THROW(store::SavePictureList(groupMap, "標準", TStringList()), EFCreateError);
    try {
        store::RenameGroup(groupMap, "標準", "旅行");
        FAIL() << "no error";
    } catch (const EFCreateError& error) {
        EXPECT_EQ(error.Message(), "ファイル " + store::GroupFilePath(basePath, 0) + " を作成できません");
    }
    EXPECT_EQ(groupMap.Names(0), "標準");

    EXPECT_EQ(files::readAll(basePath + ".INI"), "[Time]\r\nCount=50\r\n");
    EXPECT_EQ(files::readAll(basePath + "0.GRD"), groupBytes({"標準"}));
    // Windows does not delete a file marked read-only, so the attribute is cleared before the
    // temporary folder goes.
    for (const char* suffix : {".INI", "0.GRD"})
        SetFileAttributesW(codepage::widen(basePath + suffix).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(fileNames(temp.path()).size(), 2u);
}

TEST(StoreNameReader, InputOutputErrorFollowsTheSystemErrorCode) {
    TempFolder temp;
    files::writeAllReplacing(temp.path("held.GRD"), "held\r\n");
    CreateDirectoryW(codepage::widen(temp.path("folder.GRD")).c_str(), nullptr);
    FileHandle held(holdExclusively(temp.path("held.GRD")));
    ASSERT_TRUE(held);
    // The four cases are the system errors 2 (no file), 3 (no folder on the way), 5 (a directory
    // opened as a file) and 32 (held by another handle). The last has no wording of its own and
    // shows its number.
    const std::pair<std::string, std::string> cases[] = {
        {temp.path("missing.GRD"), "ファイルが見つかりません"},
        {temp.path("missing") + "\\x.GRD", "不正なファイル名です"},
        {temp.path("folder.GRD"), "ファイルへのアクセスが拒否されました"},
        {temp.path("held.GRD"), "I/O エラー (32)"},
    };
    for (const auto& [path, message] : cases) {
        try {
            store::ReadGroupName(path);
            // ADD_FAILURE lets the loop go on to the remaining paths, where FAIL would leave the
            // test.
            ADD_FAILURE() << "no error for " << path;
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.Message(), message) << path;
        }
    }
}

TEST(StoreNameReader, ReadingAdmitsOtherReaders) {
    TempFolder temp;
    const std::string basePath = temp.path("Tolvex");
    files::writeAllReplacing(basePath + "0.GRD", groupBytes({"標準", "C:\\a.jpg"}));
    // This handle reads and shares only reading. The store can open the file beside it only by
    // asking for read access alone and by sharing reading itself.
    FileHandle reader(CreateFileW(codepage::widen(basePath + "0.GRD").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(reader);
    TStringList pictureList;
    EXPECT_TRUE(store::LoadGroupList(basePath, "標準", pictureList));
    EXPECT_EQ(pictureList.Items(), Lines{"C:\\a.jpg"});
}

// A file being read (the positions file by a starting preview, a group file by the
// dialog) does not stop a write: the reader reads on in the old file, the writer's
// file replaces it, and the next reader reads the new one.
TEST(StoreHeldFiles, AFileBeingReadIsReplacedAndTheReaderReadsOnInTheOldOne) {
    TempFolder temp;
    const std::string positions = store::PositionFilePath(temp.path("Tolvex"));
    store::GroupPlaces places;
    places[0].entries = 9;
    places[0].last = 7;
    // Long enough that nearly all of it is still unread when the writer steps in after the first
    // small piece. A write into the same file would show up in the rest of what the reader gets.
    const std::string oldBytes = std::string(store::kPositionFileFirstLine) + "\r\n" + std::string(200000, 'x');
    const struct {
        const char* name;
        std::function<void()> write;
        std::string bytes;  // written
    } writers[] = {
        {"the positions file", [&] { store::WritePositionFile(positions, places); }, store::FormatPositions(places)},
        {"any file replaced whole", [&] { files::writeAllReplacing(positions, "new bytes"); }, "new bytes"},
    };
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        files::writeAllReplacing(positions, oldBytes);
        {
            // The inner block closes the reader before the folder is listed; until then the
            // replaced file may still be there.
            files::ReadingFile reader(positions);
            ASSERT_EQ(reader.openError(), 0);
            ASSERT_EQ(reader.readPiece(4), 0);
            ASSERT_NO_THROW(writer.write());
            EXPECT_EQ(files::readAll(positions), writer.bytes);
            ASSERT_EQ(reader.readToEnd(), 0);
            EXPECT_EQ(reader.bytes(), oldBytes);
        }
        // The old file goes with its last reader.
        EXPECT_EQ(fileNames(temp.path()), Lines{"TOLVEX.POS"});
    }
}

TEST(StoreHeldFiles, FailingReadsLeaveWhatTheStepsBeforeMade) {
    TempFolder temp;
    const std::string basePath = temp.path("Tolvex");
    files::writeAllReplacing(basePath + "0.GRD", groupBytes({"標準"}));
    files::writeAllReplacing(basePath + "1.GRD", groupBytes({"旅行", "C:\\t.jpg"}));
    files::writeAllReplacing(basePath + "2.GRD", groupBytes({"家族"}));
    TStringList names, groupMap;
    store::ReadGroups(basePath, names, groupMap);
    // An optional, so that the hold can be dropped in the middle of the test.
    std::optional<FileHandle> held;
    held.emplace(holdExclusively(store::GroupFilePath(basePath, 1)));
    ASSERT_TRUE(*held);

    TStringList partialNames, partialMap;
    try {
        store::ReadGroups(basePath, partialNames, partialMap);
        FAIL() << "no error";
    } catch (const EInOutError& error) {
        EXPECT_EQ(error.ErrorCode(), 32);
    }
    // Groups are read in the order of their numbers. Group 0 was added before file 1 failed, and
    // group 2 was not reached.
    EXPECT_EQ(partialNames.Items(), Lines{"標準"});
    EXPECT_EQ(partialMap.Count(), 1);

    TStringList pictures;
    // The old entry shows that the list is emptied even when the file cannot be opened.
    pictures.Add("old");
    try {
        store::LoadPictureList(groupMap, "旅行", pictures);
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "ファイル " + store::GroupFilePath(basePath, 1) + " は開けません");
    }
    EXPECT_EQ(pictures.Count(), 0);

    TStringList pictureList;
    // 家族 is in file 2, but the search by name has to read file 1 on the way and stops there with
    // the error.
    EXPECT_THROW(store::LoadGroupList(basePath, "家族", pictureList), EInOutError);
    EXPECT_EQ(pictureList.Count(), 0);

    // A file that cannot be read cannot be renamed: the name stays.
    try {
        store::RenameGroup(groupMap, "旅行", "旅行2026");
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "ファイル " + store::GroupFilePath(basePath, 1) + " は開けません");
    }
    EXPECT_EQ(groupMap.Names(1), "旅行");

    // A save whose replacing step fails leaves the old file whole.
    TStringList list;
    list.Add("C:\\new.jpg");
    EXPECT_THROW(store::SavePictureList(groupMap, "旅行", list), EFCreateError);
    // The hold has to go first, since it would refuse the test's own read as well.
    held.reset();
    EXPECT_EQ(files::readAll(basePath + "1.GRD"), groupBytes({"旅行", "C:\\t.jpg"}));
    EXPECT_EQ(fileNames(temp.path()).size(), 3u);
}

}  // namespace
