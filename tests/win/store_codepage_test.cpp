// Whole group files are converted through tables filled from the platform; they must
// give the platform's own bytes for every character and every byte pair.
#include "base/CodePage.h"
#include "base/Files.h"
#include "store/GroupStore.h"
#include "tests/unit/TempFolder.h"
#include "tests/win/PlatformCodePage.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

TEST(StoreCodePage, EveryBytePairReadsAsThePlatformReadsIt) {
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const std::string pair = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string text = "C:\\" + pair + "\\a.jpg";
            ASSERT_EQ(codepage::fromAnsi(text), platformFromAnsi(text)) << std::hex << lead << " " << trail;
        }
        const std::string alone = {'a', static_cast<char>(lead)};  // a lead byte at the end
        ASSERT_EQ(codepage::fromAnsi(alone), platformFromAnsi(alone)) << std::hex << lead;
    }
}

TEST(StoreCodePage, EveryCharacterIsWrittenAsThePlatformWritesIt) {
    std::wstring all;
    for (wchar_t unit = 1; unit < 0xD800; ++unit) all += unit;
    for (unsigned unit = 0xE000; unit <= 0xFFFF; ++unit) all += static_cast<wchar_t>(unit);
    for (size_t start = 0; start < all.size(); start += 512) {
        const std::string text = codepage::narrow(all.substr(start, 512));
        ASSERT_EQ(codepage::toAnsi(text), platformToAnsi(text)) << start;
    }
    const std::string outsideThePlane = "a\xF0\x9F\x98\x80z";  // U+1F600
    EXPECT_EQ(codepage::toAnsi(outsideThePlane), platformToAnsi(outsideThePlane));
    EXPECT_EQ(codepage::toAnsi("\xE3\x81"), platformToAnsi("\xE3\x81"));  // cut UTF-8
}

// The bytes the tests' files are compared with come from the platform: pinned here
// for the characters whose trail byte is 0x5C, the byte of "\\".
TEST(StoreCodePage, ThePlatformWritesTheShiftJisBytesOf5CTrailCharacters) {
    const std::pair<std::string, std::string> cases[] = {
        {"表", "\x95\x5C"}, {"ソ", "\x83\x5C"}, {"年表", "\x94\x4E\x95\x5C"}, {"標準", "\x95\x57\x8F\x80"}};
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(platformToAnsi(text), bytes) << text;
        EXPECT_EQ(codepage::toAnsi(text), bytes) << text;
        EXPECT_EQ(codepage::fromAnsi(bytes), text) << text;
    }
}

// A line the code page cannot hold sends the whole block of lines to the platform's
// conversion: what the tables made of the lines before it must not stay behind. Such
// a group file is written in UTF-8 behind the byte-order mark, each line whole.
TEST(StoreCodePage, AGroupFileMixingCharactersOutsideTheCodePageIsWrittenAsThePlatformWritesIt) {
    const std::vector<std::string> pictures = {"C:\\年表\\ソ.jpg",
                                               "C:\\写真\\表.jpg",
                                               "C:\\\xF0\xA0\xAE\xB7野家\\a.jpg",  // U+20BB7
                                               "C:\\ｱｲｳ\\b.jpg",
                                               "C:\\\xF0\x9F\x98\x80.jpg",  // U+1F600
                                               "C:\\plain.jpg",
                                               "C:\\表\xF0\x9F\x8C\xB8\\ソ.jpg"};  // U+1F338
    TempFolder folder;
    const std::string path = folder.path("TOLVEX0.GRD");
    TStringList groupMap, list;
    groupMap.Add("旅行=" + path);
    for (const std::string& picture : pictures) list.Add(picture);
    store::SavePictureList(groupMap, "旅行", list);

    std::string expected = platformToAnsi("旅行") + "\r\n";
    for (const std::string& picture : pictures) expected += platformToAnsi(picture) + "\r\n";
    EXPECT_EQ(platformToAnsi("旅行") + "\r\n" + list.AnsiText(), expected);
    EXPECT_EQ(expected.substr(0, 4), "\x97\xB7\x8D\x73");

    std::string utf8 = "\xEF\xBB\xBF旅行\r\n";
    for (const std::string& picture : pictures) utf8 += picture + "\r\n";
    EXPECT_EQ(files::readAll(path), utf8);
}

}  // namespace
