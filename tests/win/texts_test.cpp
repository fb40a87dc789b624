// The program's string resources are the tables of res/Texts.rc: each text as the
// native build compiles it in, found by its number in its language, and the
// language is the user's.
#include "base/Texts.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct TextRow {
    TUiLanguage language;
    unsigned id;
    const char* text;
};

const TextRow kCompiledTexts[] = {
#include "TextTable.inc"
};

}  // namespace

TEST(TextResources, EveryTextIsTheResourceOfItsNumberInItsLanguage) {
    std::vector<unsigned> japanese, english;
    for (const TextRow& row : kCompiledTexts) {
        EXPECT_EQ(LoadStr(row.id, row.language), row.text) << row.id;
        (row.language == TUiLanguage::Japanese ? japanese : english).push_back(row.id);
    }
    // No resource text beside those.
    std::sort(japanese.begin(), japanese.end());
    std::sort(english.begin(), english.end());
    EXPECT_EQ(TextIds(TUiLanguage::Japanese), japanese);
    EXPECT_EQ(TextIds(TUiLanguage::English), english);
}

// TOLVEX_TEST_LANGUAGE names the prefix's language ("ja" or "en"), which the texts
// must have taken from GetUserDefaultUILanguage.
TEST(TextResources, TheLanguageIsTheUsers) {
    EXPECT_EQ(UiLanguage(), UiLanguageOf(GetUserDefaultUILanguage()));
    const char* expected = std::getenv("TOLVEX_TEST_LANGUAGE");
    if (!expected) GTEST_SKIP() << "TOLVEX_TEST_LANGUAGE not set";
    EXPECT_EQ(UiLanguage(), std::string(expected) == "ja" ? TUiLanguage::Japanese : TUiLanguage::English);
    EXPECT_EQ(GetACP(), std::string(expected) == "ja" ? 932u : 1252u);
}
