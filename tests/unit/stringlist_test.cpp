/*
 * Checks how a TStringList splits text into lines, converts them to and from the ANSI code page,
 * finds and orders entries, and reports failures, along with the whole-file read beside it. Lines
 * held by a list are compared as UTF-8, while AnsiText and the saved file are compared as code
 * page bytes. Several tests put raw bytes on disk through the files functions, so that loading and
 * saving are judged against known bytes and not only against each other.
 */
#include "base/Classes.h"
#include "base/CodePage.h"
#include "base/Files.h"
#include "base/SysUtils.h"
#include "tests/unit/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Feeds the bytes straight to the list, so the splitting rules are tested without a file or its
// pieces.
std::vector<std::string> linesOf(const std::string& bytes) {
    TStringList list;
    list.SetAnsiText(bytes);
    return list.Items();
}

using Lines = std::vector<std::string>;

TEST(StringList, LineEndsOfTheListReader) {
    // CR, LF and CR LF each end one line, but LF CR counts as two ends: in "a\n\rb" LF closes "a"
    // and CR closes an empty line. An end after the last line adds no empty line, and a NUL ends
    // the text. Cases with a NUL pass their length, since the literal would otherwise be cut
    // there.
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\nb\n", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
        {std::string("\0a", 2), {}},
        {"\r\n", {""}},
    };
    for (const auto& [bytes, lines] : cases) EXPECT_EQ(linesOf(bytes), lines) << bytes;
}

// Files are read a piece at a time: the same line rules hold where a line end, a
// NUL or a long line falls across the pieces' borders.
TEST(StringList, LineEndsHoldAcrossTheReadersPieces) {
    TempFolder folder;
    const std::string path = folder.path("pieces.lst");
    // Longer than two 64 KiB pieces (131072 bytes), so one line has to be put together from at
    // least three.
    const std::string longLine(150000, 'L');
    const std::pair<std::string, Lines> cases[] = {
        {"", {}},
        {"a\r\nb", {"a", "b"}},
        {"\r\n\r\n", {"", ""}},
        {"\r\rb\n", {"", "", "b"}},
        {"\n\rb", {"", "", "b"}},
        {std::string("a\0\r\nb", 5), {"a"}},
        {longLine + "\r\n" + longLine, {longLine, longLine}},
        {"\x95\x5c\r\n\x83\x5c", {"表", "ソ"}},
    };
    constexpr size_t kPiece = 64 * 1024;
    // The case's first byte lands at offset `border`, from 65533 to 65537. With 65534, "a\r\nb"
    // has its CR at 65535 and its LF at 65536, one on either side of the border; with 65535 a
    // double-byte character is split the same way; with 65537 the padding's own CR LF is.
    for (size_t border = kPiece - 3; border <= kPiece + 1; ++border) {
        const std::string padding(border - 2, 'p');  // with its CR LF, ends at `border`
        for (const auto& [bytes, lines] : cases) {
            // These bytes spell the expected characters only in code page 932, so elsewhere just
            // this case is skipped.
            if (bytes.find('\x95') != std::string::npos && codepage::ansiCodePage() != 932) continue;
            files::writeAllReplacing(path, padding + "\r\n" + bytes);
            TStringList list;
            list.LoadFromFile(path);
            Lines expected{padding};
            expected.insert(expected.end(), lines.begin(), lines.end());
            EXPECT_EQ(list.Items(), expected) << "border " << border << ", case " << bytes.substr(0, 20);
        }
    }
}

TEST(StringList, LongListRoundTripsThroughTheFile) {
    TempFolder folder;
    const std::string path = folder.path("long.grd");
    TStringList list;
    // Each line takes at least 26 bytes in a double-byte code page, so the file runs to megabytes.
    // The varying digits keep line ends from falling at regular offsets.
    for (int i = 0; i < 100000; ++i)
        list.Add("C:\\写真\\旅行 " + std::to_string(i % 97) + "\\IMG_" + std::to_string(i) + ".JPG");
    list.SaveToFile(path);
    TStringList loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.Items(), list.Items());
    // The file holds the list's text and nothing more, such as a byte-order mark.
    EXPECT_EQ(files::readAll(path), list.AnsiText());
}

TEST(StringList, SavesEveryLineWithCrLfInTheAnsiCodePage) {
    TStringList list;
    list.Add("標準");
    list.Add("");
    list.Add("C:\\年表\\ソ.jpg");
    // Stops here under another code page, where the expected bytes below would not apply.
    ASSERT_EQ(codepage::ansiCodePage(), 932);
    // 標準, an empty line, C:\年表\ソ.jpg: 表 and ソ end in 0x5C.
    EXPECT_EQ(list.AnsiText(), "\x95\x57\x8f\x80\r\n\r\nC:\\\x94\x4e\x95\x5c\\\x83\x5c.jpg\r\n");
}

TEST(StringList, FileRoundTripIsByteExact) {
    TempFolder folder;
    const std::string path = folder.path("表.grd");
    // Written as code page 932 bytes, because the source's own literals are UTF-8.
    const std::string bytes = "\x95\x5c\r\n\x83\x5c\r\nC:\\\x94\x4e\x95\x5c\\a.jpg\r\n";  // 表, ソ, C:\年表\a.jpg
    files::writeAllReplacing(path, bytes);
    TStringList list;
    list.LoadFromFile(path);
    // Must stop the test on a wrong count, as the lines below index the list.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[0], "表");
    EXPECT_EQ(list[1], "ソ");
    EXPECT_EQ(list[2], "C:\\年表\\a.jpg");
    list.SaveToFile(path);
    EXPECT_EQ(files::readAll(path), bytes);
}

// A file read whole is held by its readers (a bitmap keeps its file's bytes), so the
// read leaves no spare piece behind; the bytes are exact at every size around one.
TEST(Files, ReadAllHoldsTheBytesWithoutASparePiece) {
    TempFolder folder;
    // 65536 fills one 64 KiB piece exactly; 200001 takes three and a remainder of 3393 bytes.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{65536}, size_t{200001}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        // The division shifts the pattern: bytes 65536 apart differ by 5 or 6 modulo 256, so a
        // repeated or swapped piece cannot pass as equal.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
        const std::string path = folder.path("bytes.bin");
        files::writeAllReplacing(path, bytes);
        const std::string read = files::readAll(path);
        EXPECT_EQ(read, bytes);
        // A whole unused 64 KiB piece would exceed this slack, while ordinary rounding of the
        // allocation fits.
        EXPECT_LT(read.capacity(), size + 4096);
    }
}

TEST(StringList, MissingFileRaisesTheOpenError) {
    TempFolder folder;
    TStringList list;
    const std::string path = folder.path("missing.lst");
    try {
        list.LoadFromFile(path);
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "ファイル " + path + " は開けません");
    }
}

TEST(StringList, UnwritableFileRaisesTheCreateErrorAndKeepsNothingBehind) {
    TempFolder folder;
    TStringList list;
    list.Add("x");
    // No folder to write in; a folder in the file's place, which the copy written
    // beside it cannot replace.
    std::filesystem::create_directory(std::filesystem::u8path(folder.path("a.grd")));
    for (const std::string& path :
         {folder.path("no-such-folder") + folder.separator() + "a.grd", folder.path("a.grd")}) {
        try {
            list.SaveToFile(path);
            // Unlike FAIL, this does not leave the test, so the second path is still tried.
            ADD_FAILURE() << "no error for " << path;
        } catch (const EFCreateError& error) {
            EXPECT_EQ(error.Message(), "ファイル " + path + " を作成できません");
        }
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::u8path(folder.path(""))))
            left.push_back(entry.path().filename().u8string());
        // Only the folder made above may remain; a leftover temporary copy would show up as a
        // second name.
        EXPECT_EQ(left, std::vector<std::string>{"a.grd"}) << path;
        EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(folder.path("a.grd")))) << path;
    }
}

TEST(StringList, IndexErrorsNameTheIndex) {
    TStringList list;
    list.Add("a");
    try {
        list.Delete(0);
        // The first call empties the list, so the same index is now out of range.
        list.Delete(0);
        FAIL() << "no error";
    } catch (const EStringListError& error) {
        EXPECT_EQ(error.Message(), "リストのインデックスが範囲を超えています (0)");
    }
    // An insert position may equal the count, which is 0 here: 1 raises, 0 appends.
    EXPECT_THROW(list.Insert(1, "b"), EStringListError);
    EXPECT_NO_THROW(list.Insert(0, "b"));
    EXPECT_THROW(list.Strings(-1), EStringListError);
}

TEST(StringList, ValuesLookUpNamesIgnoringCase) {
    TStringList map;
    map.Add("標準=C:\\T0.GRD");
    map.Add("Abc=C:\\T1.GRD");
    map.Add("abc=C:\\T2.GRD");
    map.Add("x=y=z");
    // The first match wins, so "Abc" answers before "abc". A name ends at the first "=", which
    // makes "x=y=z" the name "x" with value "y=z", and leaves "x=y" unknown, giving an empty
    // string.
    EXPECT_EQ(map.Values("ABC"), "C:\\T1.GRD");
    EXPECT_EQ(map.Values("標準"), "C:\\T0.GRD");
    EXPECT_EQ(map.Values("x"), "y=z");
    EXPECT_EQ(map.Values("x=y"), "");
    EXPECT_EQ(map.Values("none"), "");
    EXPECT_EQ(map.IndexOf("abc=C:\\T2.GRD"), 2);
    EXPECT_EQ(map.Names(3), "x");
}

TEST(StringList, SortsIgnoringCase) {
    TStringList list;
    // Plain byte order would give B2, C, a, b instead.
    for (const char* s : {"b", "C", "a", "B2"}) list.Add(s);
    list.Sort();
    EXPECT_EQ(list.Items(), (Lines{"a", "b", "B2", "C"}));
}

}  // namespace
