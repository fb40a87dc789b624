// Files and folders dropped on the settings dialog under Wine, as real drop blocks
// sent as WM_DROPFILES: the entries appended in the shell's order, folders listed
// without their subfolders, long names, the filter, the count caption, the page
// switch and the horizontal extent; the hourglass, the update batch and the release
// of the drop on every path, a failing append included.
#include "picture/PictureKinds.h"
#include "store/GroupStore.h"
#include "store/Settings.h"
#include "tests/win/CfgDialogSupport.h"
#include "tests/win/ShellDrop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace cfgtest;

namespace {

std::string platformLongName(const std::string& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetLongPathNameW(codepage::widen(path).c_str(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? codepage::narrow(buffer) : "";
}

std::string platformShortName(const std::string& path) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetShortPathNameW(codepage::widen(path).c_str(), buffer, MAX_PATH);
    return length > 0 && length < MAX_PATH ? codepage::narrow(buffer) : "";
}

bool makeFolder(const std::string& path) { return CreateDirectoryW(codepage::widen(path).c_str(), nullptr) != 0; }

bool makeFile(const std::string& path, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
    HANDLE file =
        CreateFileW(codepage::widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool isPictureName(std::wstring name) {
    const size_t dot = name.rfind(L'.');
    if (dot == std::wstring::npos) return false;
    std::wstring extension = name.substr(dot + 1);
    for (wchar_t& c : extension) c = static_cast<wchar_t>(towlower(c));
    return extension == L"jpg" || extension == L"jpeg" || extension == L"bmp" || extension == L"png" ||
           extension == L"gif" || extension == L"webp";
}

// The picture files directly in the folder ("C:" for a root), in the order the bare
// directory search gives them.
std::vector<std::string> picturesIn(const std::string& folder) {
    std::vector<std::string> pictures;
    WIN32_FIND_DATAW entry;
    HANDLE search = FindFirstFileW(codepage::widen(folder + "\\*.*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return pictures;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && isPictureName(entry.cFileName))
            pictures.push_back(folder + "\\" + codepage::narrow(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
    return pictures;
}

std::vector<std::string> joined(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The list box's window watched while a drop runs: the redraw switches and each
// append with the screen cursor at that moment. Appending number failAt (1-based)
// fails as a full list would.
class ListBoxSpy {
public:
    explicit ListBoxSpy(TListBox& list, int failAt = 0) : window_(list.Handle()), failAt_(failAt) {
        current = this;
        previous_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListBoxSpy::procedure)));
    }
    ~ListBoxSpy() {
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
        current = nullptr;
    }
    ListBoxSpy(const ListBoxSpy&) = delete;
    ListBoxSpy& operator=(const ListBoxSpy&) = delete;

    std::vector<std::string> events;  // "redraw off", "redraw on", "add" (with the hourglass) or "add, arrow"
    int appends = 0;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
        ListBoxSpy& spy = *current;
        if (msg == WM_SETREDRAW) spy.events.push_back(wParam ? "redraw on" : "redraw off");
        if (msg == LB_ADDSTRING) {
            spy.events.push_back(Screen.Cursor() == crHourGlass ? "add" : "add, arrow");
            if (++spy.appends == spy.failAt_) return LB_ERRSPACE;
        }
        return CallWindowProcW(spy.previous_, window, msg, wParam, lParam);
    }

    static inline ListBoxSpy* current = nullptr;
    HWND window_;
    int failAt_;
    WNDPROC previous_ = nullptr;
};

// A shown dialog whose list holds one entry, and a tree to drop from:
//   pictures\a.jpg, b.BMP, c.jpeg, hidden.jpg (hidden), d.tif, e.png, f.GIF, g.webp, notes.txt,
//     sub\deep.jpg
//   年表\表.jpg, 年表\ソ.bmp
//   Long Picture Folder\Long Picture Name.jpeg
class Drop : public ::testing::Test {
protected:
    void SetUp() override {
        base = platformLongName(files.folder.path());
        ASSERT_FALSE(base.empty());
        for (const char* folder : {"pictures", "pictures\\sub", "年表", "Long Picture Folder"})
            ASSERT_TRUE(makeFolder(at(folder))) << folder;
        for (const char* file :
             {"pictures\\a.jpg", "pictures\\b.BMP", "pictures\\c.jpeg", "pictures\\d.tif", "pictures\\e.png",
              "pictures\\f.GIF", "pictures\\g.webp", "pictures\\notes.txt", "pictures\\sub\\deep.jpg", "年表\\表.jpg",
              "年表\\ソ.bmp", "Long Picture Folder\\Long Picture Name.jpeg"})
            ASSERT_TRUE(makeFile(at(file))) << file;
        ASSERT_TRUE(makeFile(at("pictures\\hidden.jpg"), FILE_ATTRIBUTE_HIDDEN));
        files.writeGroup(0, "標準", {kEarlier});
        form = files.open();
        form->Show();
        ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
    }

    std::string at(const std::string& name) const { return base + "\\" + name; }
    TListBox& list() { return form->BmpListBox; }

    // Sends the drop to the dialog as the shell would post it; the message's result.
    LRESULT drop(const std::vector<std::string>& names) {
        HDROP block = shelldrop::MakeDrop(names);
        const LRESULT result = SendMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
        released = GlobalSize(block) == 0;
        return result;
    }

    int widestEntry() {
        int widest = 0;
        for (int i = 0; i < list().Count(); ++i) widest = std::max(widest, list().TextWidth(list().Strings(i)));
        return widest;
    }

    static constexpr const char* kEarlier = "Z:\\earlier\\entry.jpg";
    DialogFiles files;
    std::string base;  // the temp folder as the file system stores its name
    FormPtr<TFmCfg> form;
    CapturedErrors errors;
    bool released = false;
};

struct DropCase {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> appended;
};

TEST_F(Drop, EachNameAppendsItsPicturesInTheShellsOrder) {
    const std::vector<std::string> pictures = picturesIn(at("pictures")), chronology = picturesIn(at("年表"));
    // Every kind of picture, and nothing else, in the order of the folder.
    std::vector<std::string> sorted = pictures;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, (std::vector<std::string>{at("pictures\\a.jpg"), at("pictures\\b.BMP"), at("pictures\\c.jpeg"),
                                                at("pictures\\e.png"), at("pictures\\f.GIF"), at("pictures\\g.webp"),
                                                at("pictures\\hidden.jpg")}));
    ASSERT_EQ(chronology.size(), 2u);
    const std::string longName = at("Long Picture Folder\\Long Picture Name.jpeg");
    const std::string shortName = platformShortName(longName);
    ASSERT_NE(shortName, longName);
    ASSERT_NE(shortName, "");
    const std::vector<DropCase> cases = {
        {"one file", {at("pictures\\a.jpg")}, {at("pictures\\a.jpg")}},
        {"a folder, hidden files included, its subfolder not entered", {at("pictures")}, pictures},
        {"a folder given with its backslash", {at("pictures\\")}, pictures},
        {"two folders", {at("年表"), at("pictures")}, joined({chronology, pictures})},
        {"file, folder, file",
         {at("pictures\\c.jpeg"), at("年表"), at("pictures\\b.BMP")},
         joined({{at("pictures\\c.jpeg")}, chronology, {at("pictures\\b.BMP")}})},
        {"a tif", {at("pictures\\d.tif")}, {}},
        {"a text file and a tif beside a picture",
         {at("pictures\\notes.txt"), at("pictures\\d.tif"), at("年表\\表.jpg")},
         {at("年表\\表.jpg")}},
        {"a short name", {shortName}, {longName}},
        {"a name in another case", {at("PICTURES\\A.JPG")}, {at("pictures\\a.jpg")}},
        {"the same file twice",
         {at("pictures\\a.jpg"), at("pictures\\a.jpg")},
         {at("pictures\\a.jpg"), at("pictures\\a.jpg")}},
        {"a picture name not on disk", {at("pictures\\gone.jpg")}, {at("pictures\\gone.jpg")}},
    };
    for (const DropCase& c : cases) {
        form->BtnAllClsClick();
        list().Add(kEarlier);
        EXPECT_EQ(drop(c.names), 0) << c.what;
        EXPECT_TRUE(released) << c.what;
        EXPECT_EQ(entries(list()), joined({{kEarlier}, c.appended})) << c.what;
        EXPECT_EQ(form->PaBase.Caption(), std::to_string(1 + c.appended.size()) + " ") << c.what;
        EXPECT_EQ(list().HorizontalExtent(), widestEntry()) << c.what;
        EXPECT_EQ(list().Tag, widestEntry()) << c.what;
    }
    EXPECT_EQ(Screen.Cursor(), crDefault);
    EXPECT_TRUE(errors.messages.empty());
}

TEST_F(Drop, ANameLongerThan255CharactersArrivesCut) {
    // Cut after 255 characters the name ends in ".jpg"; whole it has no picture extension.
    const std::string folder = "C:\\x\\";
    const std::string kept = folder + std::string(255 - folder.size() - 4, 'n') + ".jpg";
    ASSERT_EQ(kept.size(), 255u);
    drop({kept + std::string(40, 'z')});
    EXPECT_EQ(entries(list()), (std::vector<std::string>{kEarlier, kept}));
    EXPECT_TRUE(released);
}

TEST_F(Drop, ADriveRootAppendsItsPicturesAsTheDriveFollowedByTheName) {
    const std::string name = "tolvex-drop-" + std::to_string(std::random_device()()) + ".jpg";
    ASSERT_TRUE(makeFile("C:\\" + name));
    const std::vector<std::string> expected = joined({{kEarlier}, picturesIn("C:")});
    drop({"C:\\"});
    DeleteFileW(codepage::widen("C:\\" + name).c_str());
    EXPECT_EQ(entries(list()), expected);
    EXPECT_NE(std::find(expected.begin(), expected.end(), "C:\\" + name), expected.end());
    EXPECT_EQ(form->PaBase.Caption(), std::to_string(expected.size()) + " ");
}

TEST_F(Drop, ADropPostedWhileTheSettingsPageShowsBringsTheListToTheFront) {
    form->PageControl1.SetActivePageIndex(1);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->TabSheet2.Handle()) != FALSE; }));
    HDROP block = shelldrop::MakeDrop({at("年表")});
    ASSERT_TRUE(PostMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0));
    ASSERT_TRUE(waitFor([&] { return list().Count() == 3; }));
    EXPECT_EQ(entries(list()), joined({{kEarlier}, picturesIn(at("年表"))}));
    EXPECT_EQ(form->PageControl1.ActivePageIndex(), 0);
    EXPECT_TRUE(waitFor([&] { return IsWindowVisible(form->TabSheet1.Handle()) != FALSE; }));
    EXPECT_FALSE(IsWindowVisible(form->TabSheet2.Handle()));
    EXPECT_EQ(form->PaBase.Caption(), "3 ");
}

TEST_F(Drop, TheWidestWidthIsRaisedOverTheWholeListAndNeverLowered) {
    list().Tag = 5000;
    drop({at("pictures\\a.jpg")});
    EXPECT_EQ(list().Tag, 5000);
    EXPECT_EQ(list().HorizontalExtent(), 5000);

    // An entry that came in without a raise still counts at the next drop.
    list().Tag = 0;
    const std::string wide = "C:\\" + std::string(120, 'W') + ".jpg";
    list().Add(wide);
    drop({at("pictures\\d.tif")});
    EXPECT_EQ(list().Tag, list().TextWidth(wide));
    EXPECT_EQ(list().HorizontalExtent(), list().TextWidth(wide));
}

TEST_F(Drop, EntriesAreAppendedUnderTheHourglassInOneUpdateBatch) {
    ListBoxSpy spy(list());
    drop({at("年表"), at("pictures\\a.jpg")});
    EXPECT_EQ(spy.events, (std::vector<std::string>{"redraw off", "add", "add", "add", "redraw on"}));
    EXPECT_EQ(Screen.Cursor(), crDefault);
}

TEST_F(Drop, AFailingAppendKeepsWhatCameBeforeAndStillEndsTheDrop) {
    form->PageControl1.SetActivePageIndex(1);
    list().Tag = 0;
    list().SetHorizontalExtent(7);
    const std::vector<std::string> pictures = picturesIn(at("pictures"));
    {
        ListBoxSpy spy(list(), 3);
        EXPECT_EQ(drop({at("pictures"), at("年表")}), 0);
        EXPECT_EQ(spy.events.back(), "redraw on");
        EXPECT_EQ(spy.appends, 3);
    }
    EXPECT_EQ(errors.messages, std::vector<std::string>{"行を挿入できません"});
    EXPECT_EQ(entries(list()), (std::vector<std::string>{kEarlier, pictures[0], pictures[1]}));
    EXPECT_EQ(form->PaBase.Caption(), "3 ");
    EXPECT_EQ(Screen.Cursor(), crDefault);
    EXPECT_TRUE(released);
    // The page switch and the extent belong to a completed drop only.
    EXPECT_EQ(form->PageControl1.ActivePageIndex(), 1);
    EXPECT_EQ(list().HorizontalExtent(), 7);
    EXPECT_EQ(list().Tag, 0);
}

// A 2 x 2 picture as a 24-bit BMP file.
std::string smallBitmap() {
    const auto le = [](uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
        return out;
    };
    const std::string pixels =
        std::string("\x10\x20\x30\x40\x50\x60\0\0", 8) + std::string("\x70\x80\x90\xA0\xB0\xC0\0\0", 8);
    return "BM" + le(54 + 16, 4) + le(0, 4) + le(54, 4) + le(40, 4) + le(2, 4) + le(2, 4) + le(1, 2) + le(24, 2) +
           le(0, 4) + le(16, 4) + le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4) + pixels;
}

// The text the list box's window shows for an entry.
std::string shownText(TListBox& list, int index) {
    const LRESULT length = SendMessageW(list.Handle(), LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == LB_ERR) return "(none)";
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(list.Handle(), LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return codepage::narrow(text);
}

// Names the ANSI code page cannot hold stay whole from the shell to the list box,
// into the group file (then UTF-8 behind its byte-order mark), back into the list at
// the next start, and to the slideshow, which finds and reads every picture.
TEST_F(Drop, NamesOutsideTheCodePageStayWholeThroughDropSaveReloadAndShow) {
    const std::vector<std::string> names = {"café.bmp",
                                            "사진.bmp",
                                            "这说.bmp",
                                            "\xF0\x9F\x98\x80.bmp",      // an emoji
                                            "\xF0\xA0\xAE\xB7野家.bmp",  // 𠮷, outside the basic plane
                                            "表ソ.bmp"};                 // Shift-JIS with 0x5C trail bytes
    ASSERT_TRUE(makeFolder(at("wide")));
    const std::string bitmap = smallBitmap();
    std::vector<std::string> paths;
    for (const std::string& name : names) {
        paths.push_back(at("wide\\" + name));
        writeBytes(paths.back(), bitmap);
        ASSERT_EQ(platformLongName(paths.back()), paths.back()) << name;
    }
    form->BtnAllClsClick();
    EXPECT_EQ(drop(paths), 0);
    EXPECT_EQ(entries(list()), paths);
    for (int i = 0; i < list().Count(); ++i) EXPECT_EQ(shownText(list(), i), paths[static_cast<size_t>(i)]) << i;
    form->BtnAllClsClick();
    EXPECT_EQ(drop({at("wide")}), 0);  // the folder: the same names, in the folder's order
    std::vector<std::string> listed = entries(list()), sorted = paths;
    std::sort(listed.begin(), listed.end());
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(listed, sorted);

    form->BtnAllClsClick();
    EXPECT_EQ(drop(paths), 0);
    form->BtnOKClick();
    EXPECT_TRUE(errors.messages.empty());
    std::string expected = "\xEF\xBB\xBF標準\r\n";
    for (const std::string& path : paths) expected += path + "\r\n";
    EXPECT_EQ(files.groupBytes(0), expected);

    auto reopened = files.open();
    EXPECT_EQ(entries(reopened->BmpListBox), paths);

    const TIniFile ini(store::SettingsFilePath(files.base()));
    TStringList shown;
    store::ResolveSlideshowList(files.base(), ini, "標準", 0, shown);
    EXPECT_EQ(shown.Items(), paths);
    for (const std::string& path : shown.Items()) {
        const PictureKind* kind = PictureKindOf(path);
        ASSERT_NE(kind, nullptr) << path;
        std::unique_ptr<TGraphic> picture = kind->create();
        picture->LoadFromFile(path);
        EXPECT_GT(picture->Width(), 0) << path;
    }
}

// With "フォルダーを登録する" chosen, a dropped folder is one entry: its path and a
// backslash (a root stays "C:\\"), whose subfolders the slideshow will list too; files
// are added as before. Closing writes the choice and the entries.
TEST_F(Drop, AFolderIsRegisteredAsOneEntryWhenChosen) {
    form->PageControl1.SetActivePageIndex(2);
    HWND choice = form->FolderDropComboBox.Handle();
    SendMessageW(choice, CB_SETCURSEL, 1, 0);
    SendMessageW(GetParent(choice), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(choice), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(choice));
    EXPECT_EQ(drop({at("pictures"), at("年表\\表.jpg"), "C:\\", at("年表\\")}), 0);
    EXPECT_TRUE(released);
    const std::vector<std::string> expected = {kEarlier, at("pictures\\"), at("年表\\表.jpg"), "C:\\", at("年表\\")};
    EXPECT_EQ(entries(list()), expected);
    EXPECT_EQ(form->PaBase.Caption(), "5 ");
    EXPECT_EQ(form->PageControl1.ActivePageIndex(), 0);
    form->BtnOKClick();
    std::string group = "標準\r\n";
    for (const std::string& entry : expected) group += entry + "\r\n";
    EXPECT_EQ(files.group(0), group);
    EXPECT_NE(files.settings().find("[File]\r\nGroupName=標準\r\nFolderEntries=1\r\n"), std::string::npos)
        << files.settings();
    EXPECT_TRUE(errors.messages.empty());
}

}  // namespace
