/*
 * Pins down the text helpers of SysUtils: integer parsing, error messages, case conversion and
 * comparison, file name parts and placeholder filling. The tests share no state; the larger ones
 * run tables of inputs and print the failing row's text.
 */
#include "base/SysUtils.h"

#include <gtest/gtest.h>

namespace {

// `value` counts only when `valid` is true; rejected rows carry a 0 that is not compared.
struct IntCase {
    const char* text;
    bool valid;
    int32_t value;
};

TEST(StrToInt, ReadsTheIntegerTextForm) {
    // Leading spaces are skipped, but a tab or anything after the digits fails. Hexadecimal may
    // fill all 32 bits and is then read as signed, so $FFFFFFFF gives -1, whereas decimal
    // 2147483648 is out of range. A sign together with a hexadecimal prefix is refused.
    const IntCase cases[] = {
        {"30", true, 30},
        {"+30", true, 30},
        {"$1E", true, 30},
        {"0x1E", true, 30},
        {"0X1e", true, 30},
        {"x1E", true, 30},
        {"X1e", true, 30},
        {"  42", true, 42},
        {"-2147483648", true, INT32_MIN},
        {"2147483647", true, INT32_MAX},
        {"$FFFFFFFF", true, -1},
        {"$80000000", true, INT32_MIN},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"abc", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"-0x1E", false, 0},
        {"$", false, 0},
        {"$123456789", false, 0},
        {"30 ", false, 0},
        {"3 0", false, 0},
        {"+", false, 0},
        {"0x", false, 0},
        {"$+1", false, 0},
        {"\t5", false, 0},
    };
    for (const IntCase& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(TryStrToInt(c.text, value), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(StrToInt, RaisesTheConversionErrorNamingTheText) {
    try {
        StrToInt("red");
        FAIL() << "no error";
    } catch (const EConvertError& error) {
        EXPECT_EQ(error.Message(), "'red' は整数ではありません");
    }
    // The default replaces only text that does not parse; "-5" keeps its own value.
    EXPECT_EQ(StrToIntDef("abc", 20), 20);
    EXPECT_EQ(StrToIntDef("-5", 20), -5);
}

TEST(InOutError, MessagesFollowTheErrorCode) {
    EXPECT_EQ(EInOutError(2).Message(), "ファイルが見つかりません");
    EXPECT_EQ(EInOutError(3).Message(), "不正なファイル名です");
    EXPECT_EQ(EInOutError(4).Message(), "オープンしたファイルが多すぎます");
    EXPECT_EQ(EInOutError(5).Message(), "ファイルへのアクセスが拒否されました");
    // A code without a message of its own falls back to a general one that carries the number.
    EXPECT_EQ(EInOutError(32).Message(), "I/O エラー (32)");
}

TEST(UpperCase, PlainConversionChangesOnlyAsciiLetters) {
    EXPECT_EQ(UpperCase("c:\\年表\\abc.jpg"), "C:\\年表\\ABC.JPG");
    // Full-width and accented letters stay as they are.
    EXPECT_EQ(UpperCase("ａｂｃé"), "ａｂｃé");
}

TEST(AnsiUpperCase, KeepsDoubleByteCharactersWhole) {
    EXPECT_EQ(AnsiUpperCase("c:\\ソ表\\photo.jpeg"), "C:\\ソ表\\PHOTO.JPEG");
    EXPECT_EQ(AnsiCompareText("ABC", "abc"), 0);
    // Comparing bytes would put "a" (0x61) after "A" (0x41); a negative result shows that case is
    // ignored and the last letter decides.
    EXPECT_LT(AnsiCompareText("abc", "ABD"), 0);
    EXPECT_GT(AnsiCompareText("b", "A"), 0);
}

// The extension includes its dot, and the directory its closing backslash or colon.
struct FileNameCase {
    const char* path;
    const char* extension;
    const char* directory;
};

TEST(FileNames, ExtensionAndFolder) {
    // Only a dot after the last separator starts an extension, so "my.pics" gives none; of several
    // dots the last counts, and a final dot is an extension by itself.
    const FileNameCase cases[] = {
        {"C:\\pics\\a.jpg", ".jpg", "C:\\pics\\"},
        {"C:\\my.pics\\photo", "", "C:\\my.pics\\"},
        {"C:\\pics\\a.tar.JPEG", ".JPEG", "C:\\pics\\"},
        {"C:photo.", ".", "C:"},
        {"photo", "", ""},
    };
    for (const FileNameCase& c : cases) {
        EXPECT_EQ(ExtractFileExt(c.path), c.extension) << c.path;
        EXPECT_EQ(ExtractFilePath(c.path), c.directory) << c.path;
    }
    EXPECT_EQ(ChangeFileExt("C:\\Tolvex\\Tolvex.scr", ".INI"), "C:\\Tolvex\\Tolvex.INI");
    // With no extension to replace, the new one is appended.
    EXPECT_EQ(ChangeFileExt("C:\\Tolvex\\Tolvex", ".INI"), "C:\\Tolvex\\Tolvex.INI");
}

TEST(Format, FillsPlaceholdersInOrder) {
    EXPECT_EQ(Format("ファイル %s は開けません", {"C:\\a.grd"}), "ファイル C:\\a.grd は開けません");
    EXPECT_EQ(Format("I/O エラー (%d)", {"7"}), "I/O エラー (7)");
    // A percent sign that starts no placeholder stays in the text.
    EXPECT_EQ(Format("100%", {}), "100%");
}

}  // namespace
