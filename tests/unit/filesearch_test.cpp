// The pure path routines of FileSearch: trailing delimiters, the substring search and
// the picture-name test, with Japanese names whose Shift-JIS trail byte is a backslash.
#include "util/FileSearch.h"

#include <gtest/gtest.h>

namespace {

const char* const kPictureFilter = "*.bmp;*.jpg;*.jpeg";

TEST(DelLastDelimiter, RemovesOneTrailingBackslashOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Pictures\\", "C:\\Pictures"},
        {"C:\\Pictures", "C:\\Pictures"},
        {"C:\\", "C:"},
        {"C:", "C:"},
        {"\\", ""},
        {"", ""},
        {"C:\\Pictures\\\\", "C:\\Pictures\\"},
        {"C:\\年表", "C:\\年表"},
        {"C:\\年表\\", "C:\\年表"},
        {"C:\\ソ", "C:\\ソ"},
        {"C:\\a\\b.jpg", "C:\\a\\b.jpg"},
    };
    for (const auto& [given, expected] : cases) {
        std::string path = given;
        DelLastDelimiter(path);
        EXPECT_EQ(path, expected) << given;
    }
}

struct PosCase {
    const char* sub;
    const char* s;
    bool ignoreCase;
    int position;
};

TEST(PosText, FindsTheFirstOccurrenceOnACharacterBoundary) {
    const PosCase cases[] = {
        {"", "*.bmp;*.jpg", false, 0},
        {"", "*.bmp;*.jpg", true, 0},
        {"", "", true, 0},
        {"jpg", "", true, 0},
        {"jpg", "*.bmp;*.jpg;*.jpeg", false, 9},
        {"JPG", "*.bmp;*.jpg;*.jpeg", false, 0},
        {"JPG", "*.bmp;*.jpg;*.jpeg", true, 9},
        {"jPeG", "*.bmp;*.jpg;*.jpeg", true, 15},
        {"b", "*.bmp;*.jpg;*.jpeg", true, 3},
        {"gif", "*.bmp;*.jpg;*.jpeg", true, 0},
        {"*.bmp;*.jpg;*.jpeg;", "*.bmp;*.jpg;*.jpeg", true, 0},
        {"表", "C:\\年表\\表", false, 7},
        {"\\", "C:\\年表\\表", false, 3},
        {"ａｂ", "ＸＡＢ", true, 4},
        {"ａｂ", "ＸＡＢ", false, 0},
        // The last two bytes of 表 (E8 A1 A8) occur inside that character only.
        {"\xa1\xa8", "年表", false, 0},
    };
    for (const PosCase& c : cases)
        EXPECT_EQ(PosText(c.sub, c.s, c.ignoreCase), c.position) << c.sub << " in " << c.s << " " << c.ignoreCase;
}

TEST(MatchExt, PassesAnExtensionThatOccursAnywhereInThePatterns) {
    const char* const passing[] = {
        "photo.JPG",
        "photo.jpeg",
        "photo.Bmp",
        "photo.jp",
        "photo.peg",
        "C:\\Pictures\\photo.jpg",
        "C:\\年表\\表.JPEG",
        "C:\\my.pics\\photo.bmp",
        "photo.tar.jpg",
        "C:photo.jpg",
        // Every run of letters and every run ending in the semicolon.
        "x.b",
        "x.m",
        "x.p",
        "x.j",
        "x.g",
        "x.e",
        "x.bm",
        "x.mp",
        "x.jp",
        "x.pg",
        "x.pe",
        "x.eg",
        "x.bmp",
        "x.jpg",
        "x.jpe",
        "x.peg",
        "x.jpeg",
        "x.;",
        "x.p;",
        "x.mp;",
        "x.bmp;",
        "x.g;",
        "x.pg;",
        "x.jpg;",
        "x.JPG;",
    };
    for (const char* name : passing) EXPECT_TRUE(MatchExt(name, kPictureFilter)) << name;
}

TEST(MatchExt, FailsWithoutAnExtensionOrWithOneNotInThePatterns) {
    const char* const failing[] = {
        "photo.gif",
        "photo.png",
        "photo.jpgx",
        "photo.bmpx",
        "photo",
        "photo.",
        "C:\\my.pics\\photo",
        "C:\\my.pics\\",
        "C:\\年.表\\写真",
        "a.jpg:stream",
        "",
        ".",
        "photo.jpg.",
        "photo.ＪＰＧ",
        "x.a",
        "x.jg",
    };
    for (const char* name : failing) EXPECT_FALSE(MatchExt(name, kPictureFilter)) << name;
    EXPECT_FALSE(MatchExt("photo.jpg", "")) << "no patterns";
}

}  // namespace
