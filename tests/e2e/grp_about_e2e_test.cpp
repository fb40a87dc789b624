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

struct Search {
    DWORD process;
    std::wstring text;
    HWND found = nullptr;
};

// The visible top-level window of the process with the caption.
HWND windowOf(DWORD process, const std::string& caption) {
    Search search{process, codepage::widen(caption)};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t text[128] = {};
            GetWindowTextW(window, text, 128);
            if (owner != s->process || !IsWindowVisible(window) || s->text != text) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND descendant(HWND parent, const std::string& text) {
    Search search{0, codepage::widen(text)};
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            wchar_t caption[256] = {};
            GetWindowTextW(window, caption, 256);
            if (s->text != caption) return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool poll(const std::function<bool()>& condition, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
}

// Waits until the window's thread has handled everything before, and has painted.
void settle(HWND window) {
    DWORD_PTR ignored = 0;
    for (int i = 0; i < 2; ++i) SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored);
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 10000, &ignored);
}

std::string besideThisProgram(const std::string& name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.resize(folder.find_last_of(L'\\') + 1);
    return codepage::narrow(folder) + name;
}

bool anyComboBoxHolds(HWND parent, const std::string& entry) {
    Search search{0, codepage::widen(entry)};
    EnumChildWindows(
        parent,
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            wchar_t className[32] = {};
            GetClassNameW(window, className, 32);
            if (lstrcmpiW(className, L"ComboBox") != 0) return TRUE;
            if (SendMessageW(window, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                             reinterpret_cast<LPARAM>(s->text.c_str())) == CB_ERR)
                return TRUE;
            s->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
}

void click(HWND parent, const std::string& button) {
    HWND control = descendant(parent, button);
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
    ASSERT_TRUE(poll([&] { return (settings = windowOf(saver.Id(), "Tolvex スライドショーの設定")) != nullptr; }));

    // The group dialog, and a group created in it through the input box.
    click(settings, "ｸﾞﾙｰﾌﾟ設定(&G)");
    HWND groups = nullptr;
    ASSERT_TRUE(poll([&] { return (groups = windowOf(saver.Id(), "グループ設定")) != nullptr; }));
    settle(groups);
    EXPECT_TRUE(screenshot::save(groups, besideThisProgram("grp_dialog_screenshot.bmp")));
    click(groups, "新規作成(&N)");
    HWND input = nullptr;
    ASSERT_TRUE(poll([&] { return (input = windowOf(saver.Id(), "グループの新規作成")) != nullptr; }));
    settle(input);
    EXPECT_TRUE(screenshot::save(input, besideThisProgram("grp_input_screenshot.bmp")));
    HWND edit = FindWindowExW(input, nullptr, L"Edit", nullptr);
    ASSERT_NE(edit, nullptr);
    SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"家族"));
    click(input, "OK");
    ASSERT_TRUE(poll([&] { return cfgtest::exists(files.groupPath(2)); }));
    EXPECT_EQ(files.group(2), "家族\r\n");
    click(groups, "閉じる　(&X)");
    ASSERT_TRUE(poll([&] { return windowOf(saver.Id(), "グループ設定") == nullptr; }));
    // The settings dialog's selector lists the new group.
    EXPECT_TRUE(anyComboBoxHolds(settings, "家族"));

    // The version dialog, filled from the executable's own resources.
    click(settings, "バージョン情報(&A)");
    HWND about = nullptr;
    ASSERT_TRUE(poll([&] { return (about = windowOf(saver.Id(), "バージョン情報")) != nullptr; }));
    settle(about);
    EXPECT_TRUE(screenshot::save(about, besideThisProgram("about_dialog_screenshot.bmp")));
    EXPECT_NE(descendant(about, "Tolvex スライドショー"), nullptr);
    EXPECT_NE(descendant(about, "Version 1.16"), nullptr);
    EXPECT_NE(descendant(about, "https://tolvex.example.org/"), nullptr);
    click(about, "OK");
    ASSERT_TRUE(poll([&] { return windowOf(saver.Id(), "バージョン情報") == nullptr; }));

    click(settings, "閉じる");
    ASSERT_TRUE(poll([&] { return saver.Ended(); }));
    EXPECT_EQ(saver.ExitCode(), 0u);
    EXPECT_NE(files.settings().find("GroupName=標準"), std::string::npos);
}

}  // namespace
