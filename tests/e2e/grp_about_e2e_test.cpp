// The group and version dialogs end to end: Tolvex.scr started with "/c" from a
// folder of its own; its group button opens the group dialog, where a group is
// created through the input box, and its version button opens the version dialog.
// A screenshot of each dialog is kept beside this test program.
#include "tests/e2e/ChildProcess.h"
#include "tests/win/CfgDialogSupport.h"
#include "tests/win/ScreenShot.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Waits until the window's thread has handled everything before, and has painted.
void settle(HWND window) {
    DWORD_PTR ignored = 0;
    for (int i = 0; i < 2; ++i) SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored);
}

bool anyComboBoxHolds(HWND parent, const std::string& entry) {
    WindowSearch search{0, codepage::widen(entry)};
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<WindowSearch*>(parameter);
            wchar_t className[32] = {};
            GetClassNameW(window, className, 32);
            if (lstrcmpiW(className, L"ComboBox") != 0) return TRUE;
            if (SendMessageW(window, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(s->caption.c_str())) == CB_ERR)
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
}

void click(HWND parent, const std::string& button) {
    HWND control = descendantWithText(parent, button);
    ASSERT_NE(control, nullptr) << button;
    PostMessageW(control, BM_CLICK, 0, 0);
}

TEST(SettingsModeDialogs, GroupDialogCreatesAGroupAndVersionDialogShowsTheProduct) {
    cfgtest::DialogFiles files;
    files.writeGroup(0, "標準", {});
    files.writeGroup(1, "旅行", {});
    const std::string program = files.folder.path("Tolvex.scr");
    ASSERT_TRUE(CopyFileW(codepage::widen(TOLVEX_SCR).c_str(), codepage::widen(program).c_str(), FALSE));
    ChildProcess saver(L"\"" + codepage::widen(program) + L"\" /c");
    ASSERT_TRUE(saver.Started());
    HWND settings = nullptr;
    ASSERT_TRUE(
        poll([&] { return (settings = visibleWindowOf(saver.Id(), "Tolvex スライドショーの設定")) != nullptr; }));

    // The group dialog, and a group created in it through the input box.
    click(settings, "ｸﾞﾙｰﾌﾟ設定(&G)");
    HWND groups = nullptr;
    ASSERT_TRUE(poll([&] { return (groups = visibleWindowOf(saver.Id(), "グループ設定")) != nullptr; }));
    settle(groups);
    EXPECT_TRUE(screenshot::save(groups, besideThisProgram("grp_dialog_screenshot.bmp")));
    click(groups, "新規作成(&N)");
    HWND input = nullptr;
    ASSERT_TRUE(poll([&] { return (input = visibleWindowOf(saver.Id(), "グループの新規作成")) != nullptr; }));
    settle(input);
    EXPECT_TRUE(screenshot::save(input, besideThisProgram("grp_input_screenshot.bmp")));
    HWND edit = FindWindowExW(input, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"家族"));
    click(input, "OK");
    // The test's read gives "" for a file it cannot open at that moment: wait for what
    // the file should hold, not only for its name.
    ASSERT_TRUE(poll([&] { return cfgtest::exists(files.groupPath(2)) && files.group(2) == "家族\r\n"; }))
        << files.group(2);
    click(groups, "閉じる　(&X)");
    ASSERT_TRUE(poll([&] { return visibleWindowOf(saver.Id(), "グループ設定") == nullptr; }));
    // The settings dialog's selector lists the new group.
    EXPECT_TRUE(anyComboBoxHolds(settings, "家族"));

    // The version dialog, filled from the executable's own resources.
    click(settings, "バージョン情報(&A)");
    HWND about = nullptr;
    ASSERT_TRUE(poll([&] { return (about = visibleWindowOf(saver.Id(), "バージョン情報")) != nullptr; }));
    settle(about);
    EXPECT_TRUE(screenshot::save(about, besideThisProgram("about_dialog_screenshot.bmp")));
    EXPECT_NE(descendantWithText(about, "Tolvex スライドショー"), nullptr);
    EXPECT_NE(descendantWithText(about, "Version 1.16"), nullptr);
    EXPECT_NE(descendantWithText(about, "https://tolvex.example.org/"), nullptr);
    click(about, "OK");
    ASSERT_TRUE(poll([&] { return visibleWindowOf(saver.Id(), "バージョン情報") == nullptr; }));

    click(settings, "閉じる");
    ASSERT_TRUE(poll([&] { return saver.Ended(); }));
    EXPECT_EQ(saver.ExitCode(), 0u);
    EXPECT_NE(files.settings().find("GroupName=標準"), std::string::npos);
}

}  // namespace
