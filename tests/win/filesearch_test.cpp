// The folder routines of FileSearch on real folders: drive roots (C: is the prefix's
// drive_c, Z: is /), short names, hidden and system entries, empty folders, Japanese
// names whose Shift-JIS trail byte is a backslash, missing paths.
#include "util/FileSearch.h"
#include "base/CodePage.h"
#include "base/Handles.h"
#include "base/SysUtils.h"
#include "tests/unit/TempFolder.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Only the bytes A to Z change, so a test can give a path in another case while every other byte
// stays as it was.
std::string lowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Gives the path with the names the file system stores, or an empty string on failure.
// GetLongPathNameW returns 0 on an error, the length without the terminator on success, and the
// size needed with the terminator if the buffer is too small. So 259 characters are accepted,
// while 260 characters need 261 and give the empty string.
std::string platformLongName(const std::string& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetLongPathNameW(codepage::widen(path).c_str(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? codepage::narrow(buffer) : "";
}

// Follows the same length rule as platformLongName. Where no short name is stored, Windows hands
// back the long one, so a result that is not empty does not prove that anything was shortened.
std::string platformShortName(const std::string& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(codepage::widen(path).c_str(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? codepage::narrow(buffer) : "";
}

// Works on a copy, so the order in which the list was filled can still be examined afterwards. The
// order is by byte value: capitals come before small letters, which is why Hidden.jpg and
// System.bmp stand before a.jpg in the expected lists.
std::vector<std::string> sorted(const TStringList& list) {
    std::vector<std::string> items = list.Items();
    std::sort(items.begin(), items.end());
    return items;
}

bool makeFolder(const std::string& path) { return CreateDirectoryW(codepage::widen(path).c_str(), nullptr) != 0; }

// CREATE_NEW fails on a name that exists already, so true means that this call made the file, and
// that it is empty.
bool makeFile(const std::string& path) {
    HANDLE file = CreateFileW(codepage::widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// The attributes are read back because a file system may accept the call without keeping the bits.
// The mask lets further bits be set, so only those asked for have to be there.
bool setAttributes(const std::string& path, DWORD attributes) {
    const std::wstring widePath = codepage::widen(path);
    return SetFileAttributesW(widePath.c_str(), attributes) &&
           (GetFileAttributesW(widePath.c_str()) & attributes) == attributes;
}

// A file in the root of drive C:, removed at the end of the test.
class RootFile {
public:
    // The random number keeps runs from meeting each other's files in the shared root. A failure
    // to make the file is not reported here; the test has to check that the file exists before it
    // relies on it.
    RootFile() : path_("C:\\tolvex-root-" + std::to_string(std::random_device()()) + ".jpg") { makeFile(path_); }
    ~RootFile() { DeleteFileW(codepage::widen(path_).c_str()); }
    // Two objects with the same path would each delete the file, the first while the second still
    // stands for it.
    RootFile(const RootFile&) = delete;
    RootFile& operator=(const RootFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A spare drive letter mapped to a folder through Wine's mount manager, so that the
// rules of a drive root (no "." and ".." entries) can be tried on a root we fill.
// The mapping is removed again at the end of the test.
class MappedDrive {
public:
    // Finds the Unix path of the folder and gives it to the first free letter the mount manager
    // accepts. If any step fails the constructor just returns with letter_ at 0, so callers must
    // ask mapped() before using drive().
    explicit MappedDrive(const std::string& folder) {
        using UnixFileName = char*(CDECL*)(const wchar_t*);
        const auto unixFileName = reinterpret_cast<UnixFileName>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        // Only Wine's kernel32 exports this function; on Windows itself the lookup gives null and
        // nothing is mapped.
        if (!unixFileName) return;
        char* unixPath = unixFileName(codepage::widen(folder).c_str());
        if (!unixPath) return;
        // The text belongs to the process heap and is released on the next line, so it is copied
        // first.
        const std::string target = unixPath;
        HeapFree(GetProcessHeap(), 0, unixPath);
        // Bit 0 stands for A:, so r is tested as bit 17 and y as bit 24. A set bit means that the
        // letter is in use.
        const DWORD drives = GetLogicalDrives();
        // The range leaves out Q:, which other tests expect to be unmapped, and Z:, which stands
        // for the Unix root. A letter that define refuses is passed over and the next free one is
        // tried.
        for (wchar_t candidate = L'r'; candidate <= L'y' && !letter_; ++candidate)
            if ((drives & (1u << (candidate - L'a'))) == 0 && define(candidate, &target)) letter_ = candidate;
    }
    ~MappedDrive() {
        // The null target asks for removal. Without a mapping of our own there is nothing to
        // remove, and no other drive may be touched.
        if (letter_) define(letter_, nullptr);
    }
    // A copy would remove the mapping while the other object still reports it as its own.
    MappedDrive(const MappedDrive&) = delete;
    MappedDrive& operator=(const MappedDrive&) = delete;

    bool mapped() const { return letter_ != 0; }
    // The bare drive, such as "R:".
    std::string drive() const { return std::string(1, static_cast<char>(letter_ - L'a' + 'A')) + ":"; }

private:
    // Wine's request to define (or, without a target, remove) a drive letter.
    struct UnixDriveRequest {
        // Counts the whole buffer, the fixed part together with the path behind it, not just this
        // structure.
        ULONG size;
        ULONG type;
        ULONG fileSystemType;
        DWORD serial;
        ULONGLONG unixDevice;
        WCHAR letter;
        // Counted in bytes from the start of the buffer. It stays 0 when a letter is removed, as
        // no path follows then; the two offsets below are left at 0 in both cases.
        USHORT mountPointOffset;
        USHORT deviceOffset;
        USHORT labelOffset;
    };
    // The code demands read and write access, so the handle it is sent through has to be opened
    // with both.
    static constexpr DWORD kDefineUnixDrive = CTL_CODE('m', 32, METHOD_BUFFERED, FILE_READ_ACCESS | FILE_WRITE_ACCESS);

    // Sends one buffer holding the request and, straight after it, the Unix path with its
    // terminator. With a null target only the request goes out, its type saying that the letter
    // has no drive, which removes the mapping.
    static bool define(wchar_t letter, const std::string* unixTarget) {
        UnixDriveRequest request{};
        request.letter = letter;
        request.type = unixTarget ? DRIVE_FIXED : DRIVE_NO_ROOT_DIR;
        std::string buffer(sizeof request, '\0');
        if (unixTarget) {
            // The path starts where the structure ends. The structure takes 32 bytes, so for the
            // target "/tmp/x" the offset is 32 and the buffer grows to 32 + 6 + 1 = 39 bytes.
            request.mountPointOffset = sizeof request;
            buffer += *unixTarget;
            buffer += '\0';
        }
        // Taken only now that the path is in the buffer, and before the copy below: the request
        // has to be complete when it is copied over the zero bytes reserved for it.
        request.size = static_cast<ULONG>(buffer.size());
        std::memcpy(buffer.data(), &request, sizeof request);
        const FileHandle manager(CreateFileW(L"\\\\.\\MountPointManager", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        // Without an OVERLAPPED structure DeviceIoControl needs a place for the byte count, even
        // though no output is asked for.
        DWORD returned = 0;
        return manager && DeviceIoControl(manager.get(), kDefineUnixDrive, buffer.data(),
                                          static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr);
    }

    // Lower case once set; 0 means that no drive is mapped.
    wchar_t letter_ = 0;
};

// A temporary tree:
//   Long Picture Folder\Long Picture Name.jpeg
//   Pictures\a.jpg, b.txt, Hidden.jpg (hidden), System.bmp (system),
//            sub\c.jpg, sub\deeper\d.jpg, .dot\e.jpg, Secret (hidden folder)\f.jpg
//   Empty (empty folder), OnlyHidden\x.jpg (hidden), Hidden Folder (hidden), System Folder (system)
//   年表\表.jpg, 年表\ソ.bmp, ソ (empty folder)
// base is the temporary folder as the file system stores its name.
class FileSearchTest : public ::testing::Test {
protected:
    // The tree is only read by the tests: it is made once for all of them.
    static void SetUpTestSuite() {
        // Failed assertions below leave this function early, and gtest would still go on to the
        // tests. That is why built is set as the very last step and looked at in SetUp.
        temp = new TempFolder;
        // The temporary path may hold short names or another case. The expected results are built
        // from base, and GetLongPath gives stored names, so base must hold the stored names too.
        base = platformLongName(temp->path());
        ASSERT_FALSE(base.empty());
        // CreateDirectoryW makes just the last component, so each parent has to stand before its
        // subfolders in this list.
        for (const char* folder :
             {"Long Picture Folder", "Pictures", "Pictures\\sub", "Pictures\\sub\\deeper", "Pictures\\.dot",
              "Pictures\\Secret", "Empty", "OnlyHidden", "Hidden Folder", "System Folder", "年表", "ソ"})
            ASSERT_TRUE(makeFolder(at(folder))) << folder;
        for (const char* file :
             {"Long Picture Folder\\Long Picture Name.jpeg", "Pictures\\a.jpg", "Pictures\\b.txt",
              "Pictures\\Hidden.jpg", "Pictures\\System.bmp", "Pictures\\sub\\c.jpg", "Pictures\\sub\\deeper\\d.jpg",
              "Pictures\\.dot\\e.jpg", "Pictures\\Secret\\f.jpg", "OnlyHidden\\x.jpg", "年表\\表.jpg", "年表\\ソ.bmp"})
            ASSERT_TRUE(makeFile(at(file))) << file;
        // The directory bit given for the folders cannot be set by the call, but setAttributes
        // reads it back, so these entries also confirm that the name is a folder.
        const std::pair<const char*, DWORD> attributes[] = {
            {"Pictures\\Hidden.jpg", FILE_ATTRIBUTE_HIDDEN},
            {"Pictures\\System.bmp", FILE_ATTRIBUTE_SYSTEM},
            {"Pictures\\Secret", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY},
            {"OnlyHidden\\x.jpg", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
            {"Hidden Folder", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY},
            {"System Folder", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY},
        };
        for (const auto& [name, bits] : attributes) ASSERT_TRUE(setAttributes(at(name), bits)) << name;
        built = true;
    }
    static void TearDownTestSuite() {
        delete temp;
        temp = nullptr;
    }
    // A fatal failure here keeps the test body from running, so no test works on a half-made tree.
    void SetUp() override { ASSERT_TRUE(built) << "the test tree could not be made"; }

    static std::string at(const std::string& name) { return base + "\\" + name; }

    // Held by pointer so that the folder is made and deleted with the suite, not when the
    // program's static objects are.
    static TempFolder* temp;
    static std::string base;
    static bool built;
};

TempFolder* FileSearchTest::temp = nullptr;
std::string FileSearchTest::base;
bool FileSearchTest::built = false;

TEST_F(FileSearchTest, DirExistsTellsFoldersFromFilesAndMissingPaths) {
    // A trailing backslash is allowed after a folder but does not turn a file into one. Hidden and
    // system folders count, and so do folders that are empty or hold only hidden files. The last
    // case relies on Q: being unmapped.
    const std::pair<std::string, bool> cases[] = {
        {at("Pictures"), true},
        {at("Pictures\\"), true},
        {lowerAscii(at("PICTURES")), true},
        {at("Empty"), true},
        {at("OnlyHidden"), true},
        {at("Hidden Folder"), true},
        {at("System Folder"), true},
        {at("年表"), true},
        {at("年表\\"), true},
        {at("ソ"), true},
        {at("Pictures\\a.jpg"), false},
        {at("Pictures\\a.jpg\\"), false},
        {at("年表\\表.jpg"), false},
        {at("Missing"), false},
        {at("Missing\\"), false},
        {at("Missing\\Pictures"), false},
        {"C:\\", true},
        {"C:", true},
        {"c:\\", true},
        {"Z:\\", true},
        {"Z:", true},
        {"Q:\\", false},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(DirExists(path), expected) << path;
}

TEST_F(FileSearchTest, GetLongPathGivesTheStoredNameOfEachExistingComponent) {
    // Splits base so that the drive letter can be expected in the case it was given. With base
    // "C:\Temp\x", the query "c:\temp\x\pictures\hidden.jpg" should give "c:" + "\Temp\x" +
    // "\Pictures\Hidden.jpg".
    const std::string drive = base.substr(0, 2);
    const std::string lowerDrive = lowerAscii(drive);
    const std::string afterDrive = base.substr(2);
    // A path is converted as a whole or not at all: with missing.jpg at its end, even the existing
    // folder before it keeps the small letters it was given.
    const std::pair<std::string, std::string> cases[] = {
        {lowerAscii(at("long picture folder\\long picture name.jpeg")),
         lowerDrive + afterDrive + "\\Long Picture Folder\\Long Picture Name.jpeg"},
        {at("LONG PICTURE FOLDER"), at("Long Picture Folder")},
        {lowerAscii(at("pictures\\hidden.jpg")), lowerDrive + afterDrive + "\\Pictures\\Hidden.jpg"},
        {lowerAscii(at("pictures\\SYSTEM.BMP")), lowerDrive + afterDrive + "\\Pictures\\System.bmp"},
        {lowerAscii(at("SYSTEM FOLDER")), lowerDrive + afterDrive + "\\System Folder"},
        {at("年表\\表.JPG"), at("年表\\表.jpg")},
        {at("年表"), at("年表")},
        {at("ソ"), at("ソ")},
        // Not found: the path comes back as given, less one trailing backslash.
        {lowerAscii(at("long picture folder\\missing.jpg")), lowerAscii(at("long picture folder\\missing.jpg"))},
        {lowerAscii(at("missing\\long picture name.jpeg")), lowerAscii(at("missing\\long picture name.jpeg"))},
        {lowerAscii(at("long picture folder\\")), lowerAscii(at("long picture folder"))},
        {at("年表\\"), at("年表")},
        {"Q:\\missing.jpg", "Q:\\missing.jpg"},
        // Drive roots lose their backslash; the letter keeps its case.
        {"C:\\", "C:"},
        {"c:\\", "c:"},
        {"C:", "C:"},
        {"Z:\\", "Z:"},
        {"c:\\USERS", "c:\\users"},
        {"", ""},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(GetLongPath(path), expected) << path;
}

TEST_F(FileSearchTest, GetLongPathExpandsShortNames) {
    const std::pair<std::string, std::string> cases[] = {
        {"Long Picture Folder\\Long Picture Name.jpeg", at("Long Picture Folder\\Long Picture Name.jpeg")},
        {"Long Picture Folder", at("Long Picture Folder")},
        {"年表\\表.jpg", at("年表\\表.jpg")},
    };
    for (const auto& [name, expected] : cases) {
        // The short form is asked of the platform, as the generated name depends on what else is
        // in the folder. Components of base may come out shortened too, and have to be expanded
        // along with the rest.
        const std::string shortPath = platformShortName(at(name));
        ASSERT_FALSE(shortPath.empty()) << name;
        EXPECT_EQ(GetLongPath(shortPath), expected) << shortPath;
    }
    const std::string shortFile = platformShortName(at("Long Picture Folder\\Long Picture Name.jpeg"));
    // Where no short names are stored, the loop above would pass on long paths without expanding
    // anything. This makes such a run fail instead.
    EXPECT_EQ(shortFile.find("Long Picture"), std::string::npos) << "no short name made: " << shortFile;
}

TEST_F(FileSearchTest, ListFilesAppendsTheFilesDirectlyInTheFolderHiddenAndSystemIncluded) {
    const std::vector<std::string> expected = {at("Pictures\\Hidden.jpg"), at("Pictures\\System.bmp"),
                                               at("Pictures\\a.jpg"), at("Pictures\\b.txt")};
    // Both spellings of the folder must give the same items, with a single backslash before the
    // file name. The files under sub, .dot and Secret must stay out, as recursion is off.
    for (const std::string& folder : {at("Pictures"), at("Pictures\\")}) {
        TStringList list;
        ListFiles(list, folder, false);
        EXPECT_EQ(sorted(list), expected) << folder;
    }
}

TEST_F(FileSearchTest, ListFilesRecursesDepthFirstPassingOverDotFolders) {
    TStringList list;
    ListFiles(list, at("Pictures"), true);
    // Secret is entered although it is hidden, while e.jpg is missing because its folder's name
    // starts with a dot.
    const std::vector<std::string> expected = {
        at("Pictures\\Hidden.jpg"),
        at("Pictures\\Secret\\f.jpg"),
        at("Pictures\\System.bmp"),
        at("Pictures\\a.jpg"),
        at("Pictures\\b.txt"),
        at("Pictures\\sub\\c.jpg"),
        at("Pictures\\sub\\deeper\\d.jpg"),
    };
    EXPECT_EQ(sorted(list), expected);

    // sub's files stand together, where sub was met.
    const std::vector<std::string>& items = list.Items();
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    const auto inSub = [this](const std::string& item) { return item.rfind(at("Pictures\\sub\\"), 0) == 0; };
    const auto first = std::find_if(items.begin(), items.end(), inSub);
    ASSERT_NE(first, items.end());
    // Two files lie under sub, its own c.jpg and deeper's d.jpg, so the item after the first must
    // be under sub as well.
    EXPECT_TRUE(std::all_of(first, first + 2, inSub));
}

TEST_F(FileSearchTest, ListFilesListsJapaneseFoldersWhoseShiftJisTrailByteIsABackslash) {
    TStringList list;
    // In Shift-JIS the second byte of both 表 and ソ is 0x5C, the code of the backslash. Code that
    // looked for separators byte by byte would cut these names in two.
    ListFiles(list, at("年表"), false);
    EXPECT_EQ(sorted(list), (std::vector<std::string>{at("年表\\ソ.bmp"), at("年表\\表.jpg")}));

    TStringList everything;
    // Here 年表 is met during the walk instead of being named by the caller, so the path built for a
    // subfolder is tried as well.
    ListFiles(everything, base, true);
    EXPECT_NE(everything.IndexOf(at("年表\\表.jpg")), -1);
    EXPECT_NE(everything.IndexOf(at("年表\\ソ.bmp")), -1);
}

TEST_F(FileSearchTest, ListFilesAppendsToTheListAndRepeatsNamesAlreadyThere) {
    TStringList list;
    list.Add("first");
    ListFiles(list, at("年表"), false);
    ListFiles(list, at("年表\\"), false);
    // One entry from before plus the two files of 年表, listed twice. Items 1 and 2 match 3 and 4,
    // so both spellings of the folder give the same order and duplicates are kept.
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list[0], "first");
    EXPECT_EQ(list[1], list[3]);
    EXPECT_EQ(list[2], list[4]);
}

TEST_F(FileSearchTest, ListFilesLeavesTheListAsItWasForAFolderWithoutFiles) {
    for (const std::string& folder : {at("Empty"), at("Missing"), at("Missing\\"), at("Pictures\\a.jpg"),
                                      at("Hidden Folder"), std::string("Q:\\")}) {
        // A fresh list for each folder, with one entry, shows that nothing is added and also that
        // nothing is cleared. A missing folder, a file's path and an unmapped drive are all passed
        // over without an error.
        TStringList list;
        list.Add("kept");
        ListFiles(list, folder, true);
        EXPECT_EQ(list.Items(), std::vector<std::string>{"kept"}) << folder;
    }
}

TEST(FileSearchDriveRoot, ListFilesOnARootGivenWithOrWithoutItsBackslash) {
    const RootFile rootFile;
    // RootFile does not report a failed creation, so it is checked before the listings are
    // searched for the file.
    ASSERT_NE(GetFileAttributesW(codepage::widen(rootFile.path()).c_str()), INVALID_FILE_ATTRIBUTES);
    for (const char* drive : {"C", "Z"}) {
        TStringList withBackslash, bare;
        ListFiles(withBackslash, std::string(drive) + ":\\", false);
        ListFiles(bare, std::string(drive) + ":", false);
        EXPECT_GT(bare.Count(), 0) << drive;
        // Compared unsorted: the two spellings must agree in order as well as in content.
        EXPECT_EQ(withBackslash.Items(), bare.Items()) << drive;
        for (const std::string& item : bare.Items()) {
            EXPECT_EQ(item.rfind(std::string(drive) + ":\\", 0), 0u) << item;
            // Position 3 is the first character after "C:\", so a backslash from there on would
            // mean an item from a subfolder.
            EXPECT_EQ(item.find('\\', 3), std::string::npos) << item;
        }
    }
    TStringList root;
    ListFiles(root, "C:", false);
    EXPECT_NE(root.IndexOf(rootFile.path()), -1);
    EXPECT_EQ(GetLongPath(UpperCase(rootFile.path())), rootFile.path());
}

TEST(FileSearchDriveRoot, ARootIsAFolderOnlyWhileItHoldsAVisibleEntry) {
    TempFolder temp;
    // Declared after temp, so it is destroyed first: the drive letter is gone before the folder it
    // points to.
    const MappedDrive mapping(temp.path());
    if (!mapping.mapped()) GTEST_SKIP() << "no drive letter could be mapped (not under Wine?)";
    const std::string drive = mapping.drive();
    // A root has no "." and ".." entries, so an empty one offers a search nothing at all to find.
    EXPECT_FALSE(DirExists(drive + "\\")) << "empty root";

    ASSERT_TRUE(makeFile(temp.path("Hidden.jpg")));
    ASSERT_TRUE(makeFile(temp.path("System.bmp")));
    ASSERT_TRUE(makeFolder(temp.path("Hidden Folder")));
    ASSERT_TRUE(setAttributes(temp.path("Hidden.jpg"), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(setAttributes(temp.path("System.bmp"), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(setAttributes(temp.path("Hidden Folder"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY));
    EXPECT_FALSE(DirExists(drive + "\\")) << "only hidden and system entries";
    EXPECT_FALSE(DirExists(drive));
    TStringList list;
    ListFiles(list, drive, true);
    // ListFiles gives the hidden and system files of the very root that DirExists has just denied,
    // so the two functions must not be expected to agree here.
    EXPECT_EQ(sorted(list), (std::vector<std::string>{drive + "\\Hidden.jpg", drive + "\\System.bmp"}));
    EXPECT_EQ(GetLongPath(lowerAscii(drive + "\\HIDDEN.JPG")), lowerAscii(drive) + "\\Hidden.jpg");

    // One visible entry is enough, and a folder does as well as a file.
    ASSERT_TRUE(makeFolder(temp.path("Visible Folder")));
    EXPECT_TRUE(DirExists(drive + "\\")) << "a visible folder";
    EXPECT_TRUE(DirExists(drive));
}

}  // namespace
