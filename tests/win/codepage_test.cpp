// The bench runs with the Japanese locale: these tests check that the program sees
// code page 932 and round-trips Shift-JIS files through the platform's conversion.
#include "base/CodePage.h"
#include "base/Classes.h"
#include "base/Files.h"
#include "base/SysUtils.h"
#include "tests/unit/TempFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

// Compares codepage::toAnsi, fromAnsi, widen and narrow with fixed byte sequences and with the
// Windows conversion calls, then sends Japanese text through a TStringList file and the case
// functions. Strings in the program are UTF-8, while the list file holds code page 932 bytes. The
// first test pins the active code page, because the expected bytes below hold only under 932.
TEST(CodePage, TheBenchRunsWithTheJapaneseCodePage) { EXPECT_EQ(GetACP(), 932u); }

// 表 and ソ end in the byte 5C, which is also the ASCII backslash, so code that scans single bytes
// would take half a character for a path separator. The half-width katakana take one byte each.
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

// Our own UTF-8 conversions must give what the platform's give, malformed text too.
TEST(CodePage, WideConversionsAgreeWithThePlatform) {
    const auto platformWide = [](const std::string& text) {
        // The extra unit keeps the buffer non-empty for empty text, where the call returns 0 and
        // the result shrinks to nothing. UTF-8 never needs more UTF-16 units than it has bytes.
        std::wstring wide(text.size() + 1, L'\0');
        wide.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                                            wide.data(), static_cast<int>(wide.size()))));
        return wide;
    };
    const auto platformNarrow = [](const std::wstring& wide) {
        // Three bytes a unit are enough: a surrogate pair takes four for its two units, and a lone
        // surrogate becomes U+FFFD, which takes three.
        std::string text(wide.size() * 3 + 1, '\0');
        text.resize(
            static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                                                    static_cast<int>(text.size()), nullptr, nullptr)));
        return text;
    };
    const std::string texts[] = {
        "",
        "a.jpg",
        "C:\\年表\\ソ.jpg",
        "ü é ß",
        "𠮷野家",  // well-formed
        "bad \xff byte",
        "\xc0\xaf",
        "\xed\xa0\x80",
        "\xe3\x81",
        "\xf4\x90\x80\x80",  // malformed
        std::string("nul\0inside", 10),
    };
    for (const std::string& text : texts) EXPECT_EQ(codepage::widen(text), platformWide(text)) << text;
    const std::wstring wides[] = {L"",
                                  L"a.jpg",
                                  L"年表\\ソ",
                                  L"\U00020BB7野",
                                  L"lone \xD800 high",
                                  L"lone \xDC00 low",
                                  L"end \xD800",
                                  std::wstring(L"nul\0inside", 10)};
    for (const std::wstring& wide : wides) EXPECT_EQ(codepage::narrow(wide), platformNarrow(wide));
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
    // Equal bytes mean that the list was saved in code page 932 again, with CR LF after the last
    // line too.
    EXPECT_EQ(files::readAll(path), bytes);
}

TEST(CaseConversion, LocaleAwareUpperCaseKeepsKanjiAndFoldsWideLetters) {
    EXPECT_EQ(AnsiUpperCase("c:\\年表\\ａｂｃ.jpg"), "C:\\年表\\ＡＢＣ.JPG");
    EXPECT_EQ(AnsiCompareText("Ａｂｃ", "ａＢＣ"), 0);
    EXPECT_LT(AnsiCompareText("abc", "abd"), 0);
}

}  // namespace
