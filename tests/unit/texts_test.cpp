// The tables of texts: the language chosen from the user's, every text in both
// languages, and English that keeps what the program relies on in the Japanese
// (placeholders, accelerators, the status-line mark of hints).
#include "base/Texts.h"
#include "base/SysUtils.h"
#include "config/GroupEditing.h"
#include "store/GroupStore.h"
#include "tests/unit/StoreTestFolder.h"
#include "tests/unit/UiLanguageScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace {

// The placeholders of a Format pattern, in order.
std::string placeholders(const std::string& text) {
    std::string found;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'd')) found += text.substr(i++, 2);
    return found;
}

// The letters marked with "&" for the Alt key.
std::string accelerators(const std::string& text) {
    std::string found;
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') found += text[i + 1];
        ++i;
    }
    return found;
}

}  // namespace

TEST(UiLanguage, JapaneseOnlyWhenThePrimaryLanguageIsJapanese) {
    struct Case {
        unsigned languageId;
        TUiLanguage expected;
    };
    const Case cases[] = {
        {0x0411, TUiLanguage::Japanese},  // ja-JP
        {0x0011, TUiLanguage::Japanese},  // Japanese, no country
        {0x0811, TUiLanguage::Japanese},  // another sublanguage of Japanese
        {0x0409, TUiLanguage::English},   // en-US
        {0x0809, TUiLanguage::English},   // en-GB
        {0x0407, TUiLanguage::English},   // de-DE
        {0x0804, TUiLanguage::English},   // zh-CN: its characters are no reason for Japanese
        {0x0412, TUiLanguage::English},   // ko-KR
        {0x0000, TUiLanguage::English},   // neutral
        {0x0400, TUiLanguage::English},   // the process default
        {0x0C11, TUiLanguage::Japanese},  // the primary language is the low ten bits alone
        {0x0111, TUiLanguage::English},   // a primary language of 0x111, not Japanese
    };
    for (const Case& c : cases) EXPECT_EQ(UiLanguageOf(c.languageId), c.expected) << std::hex << c.languageId;
}

TEST(Texts, BothTablesHoldTheSameNumbersEachWithAText) {
    const std::vector<unsigned> japanese = TextIds(TUiLanguage::Japanese);
    const std::vector<unsigned> english = TextIds(TUiLanguage::English);
    ASSERT_FALSE(japanese.empty());
    EXPECT_EQ(japanese, english);
    for (unsigned id : japanese) {
        EXPECT_FALSE(LoadStr(id, TUiLanguage::Japanese).empty()) << id;
        EXPECT_FALSE(LoadStr(id, TUiLanguage::English).empty()) << id;
    }
}

TEST(Texts, EnglishKeepsThePlaceholdersAcceleratorsAndHintFormOfTheJapanese) {
    for (unsigned id : TextIds(TUiLanguage::Japanese)) {
        const std::string& japanese = LoadStr(id, TUiLanguage::Japanese);
        const std::string& english = LoadStr(id, TUiLanguage::English);
        SCOPED_TRACE(english);
        // Format fills placeholders in order: the same kinds in the same order.
        EXPECT_EQ(placeholders(english), placeholders(japanese));
        // A caption with an Alt key has exactly one in English too.
        EXPECT_EQ(accelerators(english).size(), accelerators(japanese).size());
        // A hint's "|" sends its text to the status line instead of a tooltip.
        EXPECT_EQ(english.rfind('|', 0) == 0, japanese.rfind('|', 0) == 0);
        // Nothing left untranslated: printable ASCII, CR and LF.
        for (unsigned char c : english) EXPECT_TRUE((c >= 0x20 && c < 0x7F) || c == '\r' || c == '\n') << int(c);
    }
}

TEST(Texts, LookupsFollowTheLanguageInForce) {
    struct Case {
        unsigned id;
        const char* japanese;
        const char* english;
    };
    const Case cases[] = {
        {IDS_STANDARD_GROUP_NAME, "標準", "Default"},
        {IDS_JPEG_ERROR, "JPEG エラー #%d", "JPEG error #%d"},
        {IDS_OK, "OK", "OK"},
        {IDS_CANCEL, "キャンセル", "Cancel"},
        {IDS_PAGE_SETTINGS, "設定", "Settings"},
        // The resource compiler's "" is one quotation mark.
        {IDS_DELETE_GROUP_QUESTION,
         "[%s]グループを削除しますか？\r\rグループに登録してある画像ファイルリストも削除されます。",
         "Delete the group \"%s\"?\r\rIts list of picture files is deleted too."},
    };
    for (const Case& c : cases) {
        {
            UiLanguageScope english(TUiLanguage::English);
            EXPECT_EQ(LoadStr(c.id), c.english);
        }
        {
            UiLanguageScope japanese(TUiLanguage::Japanese);
            EXPECT_EQ(LoadStr(c.id), c.japanese);
        }
    }
    EXPECT_EQ(LoadStr(65535, TUiLanguage::English), "") << "a number without a text";
}

// Workers raise errors with these texts while the window's thread shows others.
TEST(Texts, LookupsFromSeveralThreadsAgree) {
    const std::vector<unsigned> ids = TextIds(TUiLanguage::Japanese);
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const TUiLanguage language = t % 2 ? TUiLanguage::English : TUiLanguage::Japanese;
            for (int round = 0; round < 20; ++round)
                for (unsigned id : ids)
                    if (LoadStr(id, language).empty()) ++mismatches;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(Texts, MessagesAreComposedInTheLanguageInForce) {
    UiLanguageScope english(TUiLanguage::English);
    EXPECT_EQ(groupediting::DuplicateNameMessage("Trips"),
              "A group named \"Trips\" already exists.\r\rPlease enter another name.");
    EXPECT_EQ(groupediting::DeleteConfirmation("50%s"),
              "Delete the group \"50%s\"?\r\rIts list of picture files is deleted too.");
    EXPECT_EQ(Format(LoadStr(IDS_JPEG_ERROR), {IntToStr(42)}), "JPEG error #42");
}

// The runtime's and the store's errors are raised in the language in force.
TEST(Texts, ErrorsOfTheRuntimeAndTheStoreAreInTheLanguageInForce) {
    UiLanguageScope english(TUiLanguage::English);
    StoreTestFolder folder;
    folder.write("0.GRD", "Default\r\n");
    TStringList groupMap;
    groupMap.Add("Default=" + store::GroupFilePath(folder.basePath(), 0));
    groupMap.Add("gone=" + store::GroupFilePath(folder.basePath(), 5));
    struct Case {
        const char* what;
        std::function<void()> raise;
        std::string message;
    };
    const Case cases[] = {
        {"a missing group file's name", [&] { store::ReadGroupName(folder.file("7.GRD")); }, "File not found"},
        {"a list saved under a name without a group",
         [&] {
             TStringList pictures;
             store::SavePictureList(groupMap, "unknown", pictures);
         },
         "Cannot create file "},
        {"a rename whose file cannot be read", [&] { store::RenameGroup(groupMap, "gone", "back"); },
         "Cannot open file " + store::GroupFilePath(folder.basePath(), 5)},
        {"a group name with the separator", [&] { store::RenameGroup(groupMap, "Default", "a=b"); },
         "The group name \"a=b\" cannot contain \"=\".\r\rPlease enter another name."},
        {"a number that is none", [] { StrToInt("abc"); }, "'abc' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << "no error: " << c.what;
        } catch (const Exception& error) {
            EXPECT_EQ(error.Message(), c.message) << c.what;
        }
    }
}

// The group the take-over makes is named in the user's language; a group the user
// named keeps its name in either language.
TEST(Texts, TheTakeOverNamesItsGroupInTheLanguageAndKeepsNamesGiven) {
    struct Case {
        TUiLanguage language;
        std::string standard;
    };
    for (const Case& c : {Case{TUiLanguage::English, "Default"}, Case{TUiLanguage::Japanese, "標準"}}) {
        UiLanguageScope language(c.language);
        StoreTestFolder folder;
        TStringList names, groupMap, pictures;
        int selected = -1;
        TIniFile ini(folder.file(".INI"));
        store::ResolveDialogGroups(folder.basePath(), ini, "", 0, names, groupMap, pictures, selected);
        EXPECT_EQ(names.Items(), std::vector<std::string>{c.standard});
        EXPECT_EQ(store::ReadGroupName(folder.file("0.GRD")), c.standard);
    }
    StoreTestFolder folder;
    folder.write("0.GRD", "\x95\x57\x8f\x80\r\n");
    UiLanguageScope english(TUiLanguage::English);
    TStringList names, groupMap, pictures;
    int selected = -1;
    TIniFile ini(folder.file(".INI"));
    store::ResolveDialogGroups(folder.basePath(), ini, "", 0, names, groupMap, pictures, selected);
    EXPECT_EQ(names.Items(), std::vector<std::string>{"標準"});
}
