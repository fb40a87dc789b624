// Japanese names between an English and a Japanese system, run by
// tests/run/english_test.sh in one shared folder (TOLVEX_SHARED_FOLDER), one stage a
// run (TOLVEX_TEST_STAGE): the English prefix (code page 1252) makes a group named
// 日本語 through the group dialog, drops into it a picture that lies under a Japanese
// folder name, chooses it, and the dialog and the slideshow show it again; the
// Japanese prefix (932) reads it back and adds a picture under a Korean folder name,
// which 932 cannot hold; the English prefix reads that back. The group file keeps
// the names in UTF-8, the settings file the chosen group's name in UTF-16: neither
// code page limits them.
#include "base/Files.h"
#include "base/IniFiles.h"
#include "base/Texts.h"
#include "config/UnCfg.h"
#include "config/Ungrp.h"
#include "show/UnMain.h"
#include "store/GroupStore.h"
#include "store/Settings.h"
#include "tests/unit/BmpFile.h"
#include "tests/win/CfgDialogSupport.h"
#include "tests/win/ModalDriver.h"
#include "tests/win/ShellDrop.h"

#include <gtest/gtest.h>

#include <chrono>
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

const char* const kGroup = "日本語";

std::vector<std::string> listOf(TFmCfg& form, const std::string& group) {
    TStringList pictures;
    store::LoadPictureList(*form.FGroupMap, group, pictures);
    return pictures.Items();
}

void drop(TFmCfg& form, const std::string& folder) {
    HDROP block = shelldrop::MakeDrop({folder});
    SendMessageW(form.Handle(), WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0);
}

std::string settingsBytes(const std::string& shared) { return readBytes(shared + "\\Tolvex.INI"); }

std::string shownGroupName(const std::string& shared) {
    const TIniFile ini(store::SettingsFilePath(shared + "\\Tolvex"));
    return store::Read(ini, store::keys::GroupName);
}

// The slideshow window of this process over the shared folder: the list it resolves
// and whether it shows the first picture (read on its reading thread) in time.
struct SlideshowSeen {
    std::vector<std::string> pictures;
    int shownWidth = 0;
};

SlideshowSeen runSlideshow(const std::string& shared) {
    SlideshowSeen seen;
    {
        FormPtr<TFmMain> form = MakeForm<TFmMain>(shared + "\\Tolvex");
        form->DoCreate();
        seen.pictures = form->FShow->FPictureList->Items();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        Application.RunLoopUntil(
            [&] { return form->GrpImage.Picture().Graphic() || std::chrono::steady_clock::now() > end; });
        if (form->GrpImage.Picture().Graphic()) seen.shownWidth = form->GrpImage.Picture().Width();
    }
    Application.OnActivate = nullptr;
    ShowWindow(Application.Handle(), SW_HIDE);
    return seen;
}

}  // namespace

TEST(CrossPrefix, EnglishMakesAGroupNamedInJapaneseChoosesItAndShowsIt) {
    const std::string shared = sharedFolderFor("en-make");
    if (shared.empty()) GTEST_SKIP() << "a stage of tests/run/english_test.sh";
    ASSERT_EQ(GetACP(), 1252u);
    makePicture(shared + kJapaneseFolder, kJapanesePicture);
    const std::string picture = shared + kJapaneseFolder + "\\" + kJapanesePicture;
    {
        auto form = MakeForm<TFmCfg>(shared + "\\Tolvex");
        form->DoCreate();
        form->Show();
        ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
        // A first start names the group it makes in English.
        EXPECT_EQ(form->GrpCBox.Items().Items(), std::vector<std::string>{"Default"});

        // Made through the group dialog, typed into its input box.
        modal::Driver driver({
            {"Picture groups", [](HWND dialog) { modal::press(dialog, "&New..."); }},
            {"New group",
             [](HWND box) {
                 SetWindowTextW(modal::children(box, "Edit").at(0), codepage::widen(kGroup).c_str());
                 modal::press(box, "OK");
             }},
            {"Picture groups", [](HWND dialog) { modal::press(dialog, "&Close"); },
             [] {
                 HWND dialog = modal::findBox("Picture groups");
                 return dialog && SendMessageW(modal::children(dialog, "ListBox").at(0), LB_GETCOUNT, 0, 0) == 2;
             }},
        });
        form->BtnGrpcfgClick();
        EXPECT_TRUE(driver.Missed.empty()) << testing::PrintToString(driver.Missed);
        EXPECT_TRUE(driver.Finished());
        EXPECT_EQ(form->GrpCBox.Items().Items(), (std::vector<std::string>{"Default", kGroup}));
        EXPECT_EQ(readBytes(store::GroupFilePath(shared + "\\Tolvex", 1)),
                  std::string(codepage::kUtf8Mark) + kGroup + "\r\n");

        form->GrpCBox.SetItemIndex(1);
        form->GrpCBoxChange();
        drop(*form, shared + kJapaneseFolder);
        EXPECT_EQ(entries(form->BmpListBox), std::vector<std::string>{picture});
        form->Close();
    }
    // The chosen group's name, which code page 1252 cannot hold, is kept.
    EXPECT_EQ(settingsBytes(shared).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(shownGroupName(shared), kGroup);
    EXPECT_EQ(readBytes(store::GroupFilePath(shared + "\\Tolvex", 1)),
              std::string(codepage::kUtf8Mark) + kGroup + "\r\n" + picture + "\r\n");
    EXPECT_EQ(readBytes(store::GroupFilePath(shared + "\\Tolvex", 0)), "Default\r\n");

    // Opened again, the dialog shows the group chosen with its list.
    {
        auto again = MakeForm<TFmCfg>(shared + "\\Tolvex");
        again->DoCreate();
        EXPECT_EQ(again->GrpCBox.ItemIndex(), 1);
        EXPECT_EQ(again->GrpCBox.Text(), kGroup);
        EXPECT_EQ(entries(again->BmpListBox), std::vector<std::string>{picture});
    }
    const SlideshowSeen seen = runSlideshow(shared);
    EXPECT_EQ(seen.pictures, std::vector<std::string>{picture});
    EXPECT_EQ(seen.shownWidth, 2);
}

TEST(CrossPrefix, JapaneseReadsTheGroupBackAndAddsAPictureUnderAKoreanFolder) {
    const std::string shared = sharedFolderFor("ja");
    if (shared.empty()) GTEST_SKIP() << "a stage of tests/run/english_test.sh";
    ASSERT_EQ(GetACP(), 932u);
    const std::string picture = shared + kJapaneseFolder + "\\" + kJapanesePicture;
    EXPECT_EQ(shownGroupName(shared), kGroup);
    EXPECT_EQ(runSlideshow(shared).pictures, std::vector<std::string>{picture});

    makePicture(shared + kKoreanFolder, kKoreanPicture);
    const std::string korean = shared + kKoreanFolder + "\\" + kKoreanPicture;
    {
        auto form = MakeForm<TFmCfg>(shared + "\\Tolvex");
        form->DoCreate();
        form->Show();
        ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
        EXPECT_EQ(form->GrpCBox.Items().Items(), (std::vector<std::string>{"Default", kGroup}));
        EXPECT_EQ(form->GrpCBox.ItemIndex(), 1);
        EXPECT_EQ(entries(form->BmpListBox), std::vector<std::string>{picture});
        EXPECT_TRUE(files::fileExists(picture));
        drop(*form, shared + kKoreanFolder);
        EXPECT_EQ(entries(form->BmpListBox), (std::vector<std::string>{picture, korean}));
        form->Close();
    }
    // Written on a system whose code page holds the name, the settings file stays in
    // UTF-16, which the English system reads.
    EXPECT_EQ(settingsBytes(shared).substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(readBytes(store::GroupFilePath(shared + "\\Tolvex", 1)),
              std::string(codepage::kUtf8Mark) + kGroup + "\r\n" + picture + "\r\n" + korean + "\r\n");
}

TEST(CrossPrefix, EnglishReadsTheJapaneseGroupBack) {
    const std::string shared = sharedFolderFor("en-read");
    if (shared.empty()) GTEST_SKIP() << "a stage of tests/run/english_test.sh";
    ASSERT_EQ(GetACP(), 1252u);
    const std::string picture = shared + kJapaneseFolder + "\\" + kJapanesePicture;
    const std::string korean = shared + kKoreanFolder + "\\" + kKoreanPicture;
    const std::string groupBytes =
        std::string(codepage::kUtf8Mark) + kGroup + "\r\n" + picture + "\r\n" + korean + "\r\n";
    {
        auto form = MakeForm<TFmCfg>(shared + "\\Tolvex");
        form->DoCreate();
        EXPECT_EQ(form->GrpCBox.Items().Items(), (std::vector<std::string>{"Default", kGroup}));
        EXPECT_EQ(form->GrpCBox.ItemIndex(), 1);
        EXPECT_EQ(listOf(*form, kGroup), (std::vector<std::string>{picture, korean}));
        EXPECT_TRUE(files::fileExists(korean));
        form->Close();
    }
    // Closing the English dialog keeps the Japanese prefix's group as it was.
    EXPECT_EQ(readBytes(store::GroupFilePath(shared + "\\Tolvex", 1)), groupBytes);
    EXPECT_EQ(shownGroupName(shared), kGroup);
    EXPECT_EQ(runSlideshow(shared).pictures, (std::vector<std::string>{picture, korean}));

    // The group as the English dialog shows it (kept beside the shared folder).
    auto shown = MakeForm<TFmCfg>(shared + "\\Tolvex");
    shown->DoCreate();
    shown->Show();
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(shown->Handle()) != FALSE; }));
    EXPECT_EQ(entries(shown->BmpListBox), (std::vector<std::string>{picture, korean}));
    RedrawWindow(shown->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_TRUE(saveScreenshot(shown->Handle(), shared + "\\..\\english-dialog-japanese-group.bmp"));
}
