// The bench runs with the Japanese locale: these tests check that the program sees
// code page 932 and round-trips Shift-JIS files through the platform's conversion.
#include "tests/unit/TempFolder.h"
#include "vcl/Classes.h"
#include "vcl/CodePage.h"
#include "vcl/Files.h"
#include "vcl/SysUtils.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

TEST(CodePage, TheBenchRunsWithTheJapaneseCodePage) { EXPECT_EQ(GetACP(), 932u); }

TEST(CodePage, DoubleByteCharactersWithBackslashTrailBytesRoundTrip) {
    const std::pair<const char*, const char*> cases[] = {
        {"表", "\x95\x5c"},
        {"ソ", "\x83\x5c"},
        {"年表", "\x94\x4e\x95\x5c"},
        {"標準", "\x95\x57\x8f\x80"},
        {"ｸﾞﾙｰﾌﾟ", "\xb8\xde\xd9\xb0\xcc\xdf"},
    };
    for (const auto& [utf8, ansi] : cases) {
        EXPECT_EQ(codepage::toAnsi(utf8), ansi) << utf8;
        EXPECT_EQ(codepage::fromAnsi(ansi), utf8) << utf8;
    }
}

TEST(CodePage, ShiftJisFileRoundTripsThroughAStringListUnderAJapanesePath) {
    TempFolder folder;
    const std::string directory = folder.path("年表");
    ASSERT_TRUE(CreateDirectoryW(codepage::widen(directory).c_str(), nullptr));
    const std::string path = directory + "\\表.GRD";
    const std::string bytes = "\x95\x5c\r\nC:\\\x94\x4e\x95\x5c\\\x83\x5c.jpg\r\n";
    files::writeAllReplacing(path, bytes);

    TStringList list;
    list.LoadFromFile(path);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "表");
    EXPECT_EQ(list[1], "C:\\年表\\ソ.jpg");
    list.SaveToFile(path);
    EXPECT_EQ(files::readAll(path), bytes);
}

TEST(CaseConversion, LocaleAwareUpperCaseKeepsKanjiAndFoldsWideLetters) {
    EXPECT_EQ(AnsiUpperCase("c:\\年表\\ａｂｃ.jpg"), "C:\\年表\\ＡＢＣ.JPG");
    EXPECT_EQ(AnsiCompareText("Ａｂｃ", "ａＢＣ"), 0);
    EXPECT_LT(AnsiCompareText("abc", "abd"), 0);
}

}  // namespace
