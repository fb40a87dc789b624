#include "base/Colors.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(StringToColor, ReadsNamesIgnoringCaseAndNumbers) {
    const std::pair<const char*, uint32_t> cases[] = {
        {"clRed", 0x000000FF},     {"CLRED", 0x000000FF},     {"clred", 0x000000FF},  {"$000000FF", 0x000000FF},
        {"255", 0x000000FF},       {"clBtnFace", 0x8000000F}, {"clNone", 0x1FFFFFFF}, {"cl3DDkShadow", 0x80000015},
        {"$00804020", 0x00804020}, {"-1", 0xFFFFFFFF},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(static_cast<uint32_t>(StringToColor(text)), value) << text;
}

TEST(StringToColor, RaisesTheConversionErrorForOtherText) {
    for (const char* text : {"red", "", "clRedd", "cl Red"}) {
        try {
            StringToColor(text);
            ADD_FAILURE() << text;
        } catch (const EConvertError& error) {
            EXPECT_EQ(error.Message(), std::string("'") + text + "' は整数ではありません");
        }
    }
}

TEST(ColorToString, NamesTableColoursAndWritesOthersInHex) {
    EXPECT_EQ(ColorToString(0x00804020), "$00804020");
    EXPECT_EQ(ColorToString(0x000000FF), "clRed");
    EXPECT_EQ(ColorToString(0), "clBlack");
    EXPECT_EQ(ColorToString(static_cast<TColor>(0x8000000F)), "clBtnFace");
    EXPECT_EQ(ColorToString(0x1FFFFFFF), "clNone");
    EXPECT_EQ(ColorToString(0x00ABCDEF), "$00ABCDEF");
    EXPECT_EQ(ColorToString(static_cast<TColor>(0x80000019)), "$80000019");
}

TEST(ColorToString, RoundTripsEveryTableName) {
    for (uint32_t value = 0x80000000; value <= 0x80000018; ++value) {
        const TColor color = static_cast<TColor>(value);
        EXPECT_EQ(StringToColor(ColorToString(color)), color);
    }
}

}  // namespace
