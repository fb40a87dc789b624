// The conversion into the ANSI code page (932 here) never writes a look-alike for a
// character the code page lacks: each UTF-16 unit of such a character becomes one
// "?", the platform's default character, and fitsAnsi says the text was not held.
// The expected bytes are written out by hand, natively and under Windows alike.
#include "base/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(AnsiConversion, CharactersTheCodePageLacksBecomeOneQuestionMarkPerUtf16Unit) {
    struct Case {
        const char* what;
        std::string utf8;
        std::string ansi;
        bool fits;
    };
    const Case cases[] = {
        {"ASCII", "C:\\a.jpg", "C:\\a.jpg", true},
        {"Shift-JIS with 0x5C trail bytes", "C:\\表\\ソ.jpg", "C:\\\x95\x5C\\\x83\x5C.jpg", true},
        {"half-width katakana", "ｱ", "\xB1", true},
        {"Latin with accents, never their plain letters", "café é à.jpg", "caf? ? ?.jpg", false},
        {"Hangul", "사진.bmp", "??.bmp", false},
        {"simplified Chinese", "这说.jpg", "??.jpg", false},
        {"an emoji outside the basic plane: two units", "\xF0\x9F\x98\x80.bmp", "??.bmp", false},
        {"𠮷 outside the basic plane beside JIS characters", "\xF0\xA0\xAE\xB7野家", "??\x96\xEC\x89\xC6", false},
        {"a mix", "表café\xF0\x9F\x98\x80",
         "\x95\x5C"
         "caf???",
         false},
        {"the question mark itself", "?.jpg", "?.jpg", true},
        {"empty", "", "", true},
    };
    ASSERT_EQ(codepage::ansiCodePage(), 932);
    for (const Case& c : cases) {
        EXPECT_EQ(codepage::toAnsi(c.utf8), c.ansi) << c.what;
        EXPECT_EQ(codepage::fitsAnsi(c.utf8), c.fits) << c.what;
        if (c.fits) {
            EXPECT_EQ(codepage::fromAnsi(c.ansi), c.utf8) << c.what;
        }
    }
}

}  // namespace
