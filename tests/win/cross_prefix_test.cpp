// Japanese names between an English and a Japanese system, run by
// tests/run/english_test.sh in one shared folder (TOLVEX_SHARED_FOLDER), one stage a
// run (TOLVEX_TEST_STAGE): the English prefix (code page 1252) drops a picture that
// lies under a Japanese folder name; the Japanese prefix (932) reads it back and
// names a group 日本語 holding a picture under a Korean folder name, which 932 cannot
// hold; the English prefix reads that group back. Both kinds of file go through the
// UTF-8 form of the group file, which neither code page limits.
#include "base/Files.h"
#include "base/Texts.h"
#include "config/UnCfg.h"
#include "store/GroupStore.h"
#include "tests/unit/BmpFile.h"
#include "tests/win/CfgDialogSupport.h"
#include "tests/win/ShellDrop.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace cfgtest;

namespace {

// The shared folder, or "" (the test is skipped) when this run is not the stage.
std::string sharedFolderFor(const char* stage) {
    const char* folder = std::getenv("TOLVEX_SHARED_FOLDER");
    const char* running = std::getenv("TOLVEX_TEST_STAGE");
    if (!folder || !running || std::string(running) != stage) return "";
    return folder;
}

void makePicture(const std::string& folder, const std::string& name) {
    CreateDirectoryW(codepage::widen(folder).c_str(), nullptr);
    writeBytes(folder + "\\" + name, bmp_file::Of(2, 2, [](int, int) { return 0x00336699u; }));
}

const char* const kJapaneseFolder = "\\写真の旅";
const char* const kJapanesePicture = "夏.bmp";
const char* const kKoreanFolder = "\\사진";
const char* const kKoreanPicture = "겨울.bmp";

std::vector<std::string> listOf(TFmCfg& form, const std::string& group) {
    TStringList pictures;
    store::LoadPictureList(*form.FGroupMap, group, pictures);
    return pictures.Items();
}

}  // namespace

TEST(CrossPrefix, EnglishDropsAPictureUnderAJapaneseFolder) {
    const std::string shared = sharedFolderFor("en-make");
    if (shared.empty()) GTEST_SKIP() << "a stage of tests/run/english_test.sh";
    ASSERT_EQ(GetACP(), 1252u);
    makePicture(shared + kJapaneseFolder, kJapanesePicture);
    auto form = MakeForm<TFmCfg>(shared + "\\Tolvex");
    form->DoCreate();
    form->Show();
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
    // A first start names the group it makes in English.
    EXPECT_EQ(form->GrpCBox.Strings(0), "Default");
    HDROP block = shelldrop::MakeDrop({shared + kJapaneseFolder});
    SendMessageW(form->Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
    const std::string picture = shared + kJapaneseFolder + "\\" + kJapanesePicture;
    EXPECT_EQ(entries(form->BmpListBox), std::vector<std::string>{picture});
    // The code page cannot hold a Japanese group name for the settings file: refused
    // with the English message, nothing written.
    try {
        store::CreateGroup(shared + "\\Tolvex", *form->FGroupMap, "日本語");
        ADD_FAILURE() << "no error";
    } catch (const store::EGroupNameError& error) {
        EXPECT_EQ(error.Message(),
                  "The group name \"日本語\" contains characters that cannot be used.\r\rPlease enter another name.");
    }
    form->Close();
    const std::string bytes = readBytes(store::GroupFilePath(shared + "\\Tolvex", 0));
    EXPECT_EQ(bytes, std::string(codepage::kUtf8Mark) + "Default\r\n" + picture + "\r\n");
    EXPECT_FALSE(exists(store::GroupFilePath(shared + "\\Tolvex", 1)));
}

TEST(CrossPrefix, JapaneseReadsItBackAndNamesAGroupInJapanese) {
    const std::string shared = sharedFolderFor("ja");
    if (shared.empty()) GTEST_SKIP() << "a stage of tests/run/english_test.sh";
    ASSERT_EQ(GetACP(), 932u);
    auto form = MakeForm<TFmCfg>(shared + "\\Tolvex");
    form->DoCreate();
    const std::string picture = shared + kJapaneseFolder + "\\" + kJapanesePicture;
    EXPECT_EQ(form->GrpCBox.Items().Items(), std::vector<std::string>{"Default"});
    EXPECT_EQ(entries(form->BmpListBox), std::vector<std::string>{picture});
    EXPECT_TRUE(files::fileExists(picture));

    makePicture(shared + kKoreanFolder, kKoreanPicture);
    const std::string korean = shared + kKoreanFolder + "\\" + kKoreanPicture;
    store::CreateGroup(shared + "\\Tolvex", *form->FGroupMap, "日本語");
    TStringList pictures;
    pictures.Add(korean);
    store::SavePictureList(*form->FGroupMap, "日本語", pictures);
    EXPECT_EQ(readBytes(store::GroupFilePath(shared + "\\Tolvex", 1)),
              std::string(codepage::kUtf8Mark) + "日本語\r\n" + korean + "\r\n");
    // Not closed: closing saves the shown list again, and a list whose lines all fit
    // code page 932 goes back to it, which an English system reads otherwise.
    const std::string english = readBytes(store::GroupFilePath(shared + "\\Tolvex", 0));
    form.reset();
    EXPECT_EQ(readBytes(store::GroupFilePath(shared + "\\Tolvex", 0)), english);
}

TEST(CrossPrefix, EnglishReadsTheJapaneseGroupBack) {
    const std::string shared = sharedFolderFor("en-read");
    if (shared.empty()) GTEST_SKIP() << "a stage of tests/run/english_test.sh";
    ASSERT_EQ(GetACP(), 1252u);
    auto form = MakeForm<TFmCfg>(shared + "\\Tolvex");
    form->DoCreate();
    EXPECT_EQ(form->GrpCBox.Items().Items(), (std::vector<std::string>{"Default", "日本語"}));
    const std::string korean = shared + kKoreanFolder + "\\" + kKoreanPicture;
    EXPECT_EQ(listOf(*form, "日本語"), std::vector<std::string>{korean});
    EXPECT_TRUE(files::fileExists(korean));
    EXPECT_EQ(entries(form->BmpListBox), std::vector<std::string>{shared + kJapaneseFolder + "\\" + kJapanesePicture});
    form->Close();
    // Closing the English dialog keeps the Japanese prefix's group as it was.
    EXPECT_EQ(readBytes(store::GroupFilePath(shared + "\\Tolvex", 1)),
              std::string(codepage::kUtf8Mark) + "日本語\r\n" + korean + "\r\n");

    // The group chosen, as the English dialog shows it (kept beside the shared folder).
    auto shown = MakeForm<TFmCfg>(shared + "\\Tolvex");
    shown->DoCreate();
    shown->Show();
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(shown->Handle()) != FALSE; }));
    shown->GrpCBox.SetItemIndex(1);
    shown->GrpCBoxChange();
    EXPECT_EQ(entries(shown->BmpListBox), std::vector<std::string>{korean});
    RedrawWindow(shown->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_TRUE(saveScreenshot(shown->Handle(), shared + "\\..\\english-dialog-japanese-group.bmp"));
}
