// The settings mode end to end: Tolvex.scr started with "/c" from a folder of its own
// opens the settings dialog; a screenshot of it is kept beside this test program;
// the dialog's close button ends the process, which has written the settings file.
#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ScreenSaverRun.h"
#include "tests/win/CfgDialogSupport.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace cfgtest;

namespace {

const std::string kDialogCaption = "Tolvex スライドショーの設定";

// Whether the status strip at the dialog's top shows some aqua text.
bool stripShowsText(HWND dialog) {
    POINT origin{0, 0};
    ClientToScreen(dialog, &origin);
    HDC screen = GetDC(nullptr);
    bool found = false;
    for (int x = ScaleByDpi(300); x < ScaleByDpi(368) && !found; ++x)
        for (int y = ScaleByDpi(4); y < ScaleByDpi(23) && !found; ++y)
            found = GetPixel(screen, origin.x + x, origin.y + y) == RGB(0, 255, 255);
    ReleaseDC(nullptr, screen);
    return found;
}

// "/c" as a user types it, and "/c:" with the handle of the display settings' window
// in decimal, as Windows passes it.
class SettingsMode : public testing::TestWithParam<bool> {};

TEST_P(SettingsMode, OpensTheDialogAndWritesTheSettingsWhenClosed) {
    DialogFiles files;
    const std::string program = files.folder.path("Tolvex.scr");
    ASSERT_TRUE(CopyFileW(codepage::widen(TOLVEX_SCR).c_str(), codepage::widen(program).c_str(), FALSE));
    e2e::HostWindow settingsWindow(10, 10, 100, 100);
    ASSERT_NE(settingsWindow.Handle(), nullptr);
    const std::wstring switchText =
        GetParam() ? L"/c:" + std::to_wstring(reinterpret_cast<uintptr_t>(settingsWindow.Handle())) : L"/c";
    ChildProcess saver(L"\"" + codepage::widen(program) + L"\" " + switchText);
    ASSERT_TRUE(saver.Started());

    HWND dialog = nullptr;
    ASSERT_TRUE(poll([&] { return (dialog = visibleWindowOf(saver.Id(), kDialogCaption)) != nullptr; }));
    // Two round trips through its loop: the dialog has painted by then.
    DWORD_PTR ignored = 0;
    for (int i = 0; i < 2; ++i) SendMessageTimeoutW(dialog, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored);
    // The status line's prompt has run in from the right once aqua shows on its strip.
    EXPECT_TRUE(poll([&] { return stripShowsText(dialog); }));
    EXPECT_TRUE(saveScreenshot(dialog, besideThisProgram("cfg_dialog_screenshot.bmp")));

    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, ScaleByDpi(370));
    EXPECT_EQ(client.bottom, ScaleByDpi(270));
    EXPECT_NE(descendantWithText(dialog, "ｸﾞﾙｰﾌﾟ設定(&G)"), nullptr);
    EXPECT_NE(descendantWithText(dialog, "0 "), nullptr);
    EXPECT_NE(descendantWithText(dialog, "写真の向きを撮影時の向きに合わせる(&R)"), nullptr);

    HWND close = descendantWithText(dialog, "閉じる");
    ASSERT_NE(close, nullptr);
    PostMessageW(close, BM_CLICK, 0, 0);
    ASSERT_TRUE(poll([&] { return saver.Ended(); }));
    EXPECT_EQ(saver.ExitCode(), 0u);
    EXPECT_EQ(files.settings(),
              "[Time]\r\nCount=20\r\n[Show]\r\nSize=0\r\nBackColor=clBlack\r\nAutoRotate=1\r\nMonitors=2\r\nMatchShape="
              "1\r\nOrder=0\r\nFade=0\r\nMotion=0\r\nCaption=0\r\n[File]\r\n"
              "GroupName=標準\r\nFolderEntries=0\r\n");
    EXPECT_EQ(files.group(0), "標準\r\n");
}

INSTANTIATE_TEST_SUITE_P(Switches, SettingsMode, testing::Bool(), [](const testing::TestParamInfo<bool>& switchCase) {
    return switchCase.param ? "WithTheHandleOfTheSettingsWindow" : "Alone";
});

}  // namespace
