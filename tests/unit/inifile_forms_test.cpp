// The two forms of the settings file: the ANSI code page while every text fits it,
// UTF-16 LE behind its byte-order mark once a text does not, and kept so. Natively
// against the stand-in, under Wine against the platform's private-profile
// functions: the expected bytes are the same.
#include "base/CodePage.h"
#include "base/IniFiles.h"
#include "store/Settings.h"
#include "tests/unit/ShiftJis.h"
#include "tests/unit/StoreTestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace {

using Writes = std::vector<std::pair<std::string, std::string>>;  // "section/key", value

// UTF-16 LE of a UTF-8 text behind the mark, encoded here rather than by the code
// under test.
std::string utf16Bytes(const std::string& utf8) {
    std::string bytes = "\xFF\xFE";
    const auto unit = [&](uint32_t value) {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8);
    };
    for (size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) point = point << 6 | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
        at += length;
        if (point >= 0x10000) {
            unit(0xD800 + ((point - 0x10000) >> 10));
            unit(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            unit(point);
        }
    }
    return bytes;
}

void write(const std::string& path, const Writes& writes) {
    TIniFile ini(path);
    for (const auto& [name, value] : writes) {
        const size_t slash = name.find('/');
        ini.WriteString(name.substr(0, slash), name.substr(slash + 1), value);
    }
    ini.UpdateFile();
}

// Every name left in the test's folder but the settings file: the working copies
// must be gone.
std::vector<std::string> leftOver(const StoreTestFolder& folder) {
    std::vector<std::string> names;
    const std::filesystem::path settings = std::filesystem::u8path(folder.file(".INI")).filename();
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder.path("."))))
        if (entry.path().filename() != settings) names.push_back(entry.path().filename().u8string());
    return names;
}

const std::string kEmoji = "\xF0\x9F\x98\x80";
const std::string kYoshinoya = "\xF0\xA0\xAE\xB7野家";  // 𠮷, outside the basic plane

struct FormCase {
    const char* what;
    std::string before;  // the file's bytes before, "" for no file
    Writes writes;
    std::string after;
    Writes reads;  // every value of the file, read back by a new object
};

const FormCase kFormCases[] = {
    {"values the code page holds keep the file in it",
     "",
     {{"Time/Count", "20"}, {"File/GroupName", "標準"}},
     "[Time]\r\nCount=20\r\n[File]\r\nGroupName=" + sjis::bytes("標準") + "\r\n",
     {{"Time/Count", "20"}, {"File/GroupName", "標準"}}},
    {"a new file whose first value the code page cannot hold is UTF-16",
     "",
     {{"File/GroupName", "사진"}, {"File/FolderEntries", "0"}},
     utf16Bytes("[File]\r\nGroupName=사진\r\nFolderEntries=0\r\n"),
     {{"File/GroupName", "사진"}, {"File/FolderEntries", "0"}}},
    {"such a value turns a file of the code page into UTF-16 with every line converted",
     "[Time]\r\nCount=20\r\n[File]\r\nGroupName=" + sjis::bytes("年表ソ") + "\r\nFile1=C:\\" + sjis::bytes("表") +
         ".jpg\r\n",
     {{"File/GroupName", "café " + kYoshinoya}},
     utf16Bytes("[Time]\r\nCount=20\r\n[File]\r\nGroupName=café " + kYoshinoya + "\r\nFile1=C:\\表.jpg\r\n"),
     {{"Time/Count", "20"}, {"File/GroupName", "café " + kYoshinoya}, {"File/File1", "C:\\表.jpg"}}},
    {"a file in UTF-16 stays so when every value fits again",
     utf16Bytes("[Time]\r\nCount=20\r\n[File]\r\nGroupName=" + kEmoji + "\r\n"),
     {{"File/GroupName", "標準"}, {"Show/Size", "1"}},
     utf16Bytes("[Time]\r\nCount=20\r\n[File]\r\nGroupName=標準\r\n[Show]\r\nSize=1\r\n"),
     {{"Time/Count", "20"}, {"File/GroupName", "標準"}, {"Show/Size", "1"}}},
    {"sections and keys of a UTF-16 file are found ignoring case",
     utf16Bytes("[file]\r\ngroupname=사진\r\n"),
     {{"FILE/GROUPNAME", "旅行 사진"}},
     utf16Bytes("[file]\r\ngroupname=旅行 사진\r\n"),
     {{"File/GroupName", "旅行 사진"}, {"file/groupname", "旅行 사진"}}},
};

TEST(SettingsFileForms, EachWriteKeepsOrTurnsTheFormAndEveryValueReadsBack) {
    for (const FormCase& c : kFormCases) {
        StoreTestFolder folder;
        if (!c.before.empty()) folder.write(".INI", c.before);
        write(folder.file(".INI"), c.writes);
        EXPECT_EQ(folder.read(".INI"), c.after) << c.what;
        const TIniFile ini(folder.file(".INI"));
        for (const auto& [name, value] : c.reads) {
            const size_t slash = name.find('/');
            EXPECT_EQ(ini.ReadString(name.substr(0, slash), name.substr(slash + 1), "<none>"), value)
                << c.what << ": " << name;
        }
        EXPECT_EQ(ini.ReadString("File", "Missing", "<none>"), "<none>") << c.what;
        EXPECT_EQ(leftOver(folder), std::vector<std::string>{}) << c.what;
    }
}

// The turn happens in the working copy: until the file is put in place, the old one
// is whole, and the object's own reads already see the new value.
TEST(SettingsFileForms, TheFileTurnsOnlyWhenPutInPlace) {
    StoreTestFolder folder;
    const std::string before = "[File]\r\nGroupName=" + sjis::bytes("標準") + "\r\n";
    folder.write(".INI", before);
    TIniFile ini(folder.file(".INI"));
    ini.WriteString("File", "GroupName", "사진");
    ini.WriteString("Time", "Count", "5");
    EXPECT_EQ(folder.read(".INI"), before);
    EXPECT_EQ(ini.ReadString("File", "GroupName", ""), "사진");
    EXPECT_EQ(TIniFile(folder.file(".INI")).ReadString("File", "GroupName", ""), "標準");
    ini.UpdateFile();
    EXPECT_EQ(folder.read(".INI"), utf16Bytes("[File]\r\nGroupName=사진\r\n[Time]\r\nCount=5\r\n"));
    EXPECT_EQ(leftOver(folder), std::vector<std::string>{});
}

// The 2047 bytes a value is cut to are counted in the code page: a character it
// cannot hold counts one byte a UTF-16 unit, as its "?" would. Whole characters only.
TEST(SettingsFileForms, ALongValueOfAUtf16FileIsCutToThe2047BytesOfTheCodePage) {
    const auto repeat = [](const std::string& text, size_t times) {
        std::string result;
        for (size_t i = 0; i < times; ++i) result += text;
        return result;
    };
    struct Case {
        std::string piece;
        size_t bytes;      // what one piece takes in the code page
        std::string tail;  // the start of a piece that still fits after the whole ones
    };
    const Case cases[] = {{"사", 1, ""}, {"標사", 3, ""}, {"a" + kEmoji, 3, "a"}};
    for (const Case& c : cases) {
        StoreTestFolder folder;
        folder.write(".INI", utf16Bytes("[File]\r\nFile1=" + repeat(c.piece, 3000) + "\r\n"));
        const std::string read = TIniFile(folder.file(".INI")).ReadString("File", "File1", "");
        const std::string expected = repeat(c.piece, 2047 / c.bytes) + c.tail;
        EXPECT_TRUE(read == expected) << c.piece << ": " << read.size() << " bytes, not " << expected.size();
    }
}

// The settings the windows keep, with a group name of another script: both windows
// read it back unchanged.
TEST(SettingsFileForms, TheShownGroupsNameOfAnotherScriptComesBackToBothWindows) {
    for (const std::string& name : {std::string("사진"), std::string("café"), kEmoji, kYoshinoya}) {
        StoreTestFolder folder;
        {
            TIniFile ini(folder.file(".INI"));
            store::SaveDialogSettings(ini, {20, 0, clBlack, name}, [] {});
        }
        EXPECT_EQ(folder.read(".INI").substr(0, 2), "\xFF\xFE") << name;
        const TIniFile ini(folder.file(".INI"));
        EXPECT_EQ(store::Read(ini, store::keys::GroupName), name);
        EXPECT_EQ(store::ReadSlideshowSettings(ini).groupName, name);
        EXPECT_EQ(store::ReadSlideshowSettings(ini).timeCount, 20) << name;
    }
}

#ifndef _WIN32
// On an English system (code page 1252) a Japanese name turns the file, and a Latin
// one fits it.
TEST(SettingsFileForms, TheFormFollowsTheCodePageInForce) {
    struct Scope {
        explicit Scope(int codePage) { codepage::setAnsiCodePage(codePage); }
        ~Scope() { codepage::setAnsiCodePage(932); }
    } english(1252);
    const std::pair<std::string, std::string> cases[] = {
        {"日本語", utf16Bytes("[File]\r\nGroupName=日本語\r\n")},
        {"café", "[File]\r\nGroupName=caf\xE9\r\n"},
    };
    for (const auto& [name, bytes] : cases) {
        StoreTestFolder folder;
        write(folder.file(".INI"), {{"File/GroupName", name}});
        EXPECT_EQ(folder.read(".INI"), bytes) << name;
        EXPECT_EQ(TIniFile(folder.file(".INI")).ReadString("File", "GroupName", ""), name);
    }
}
#endif

}  // namespace
