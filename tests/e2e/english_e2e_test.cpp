// Tolvex.scr itself on an English system (run by tests/run/english_test.sh in the
// English prefix; skipped elsewhere): its own string tables give the password mode's
// message, the start-up error, the settings dialog and the slideshow window their
// English texts, and its first start names the group it makes "Default".
#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ScreenSaverRun.h"
#include "tests/win/CfgDialogSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace e2e;

namespace {

// True only when the variable is exactly "en"; unset, or a longer value such as "en_US", skips
// both tests. The null check comes first because a std::string must not be built from a null
// pointer.
bool englishSystem() {
    const char* language = std::getenv("TOLVEX_TEST_LANGUAGE");
    return language && std::string(language) == "en";
}

// Polls for a top-level window of class #32770, the system's dialog class, which message boxes use
// too. The wait's own result is dropped: if no box turns up the handle stays null, so callers
// assert on it before reading its text.
HWND waitForBox(const ScreenSaverProcess& process, const std::wstring& caption) {
    HWND box = nullptr;
    waitFor([&] { return (box = process.FindTopLevel(caption, L"#32770")) != nullptr; });
    return box;
}

}  // namespace

TEST(EnglishProgram, ThePasswordModeAndTheStartUpErrorSpeakEnglish) {
    if (!englishSystem()) GTEST_SKIP() << "the English prefix's test (tests/run/english_test.sh)";
    {
        // Each block has a folder and process of its own; the folder is declared first, so it is
        // destroyed after the process.
        ScreenSaverFolder folder;
        ScreenSaverProcess process(folder.Executable(), L"/a");
        HWND box = waitForBox(process, L"Tolvex");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(messageBoxText(box), L"Tolvex does not support passwords.");
        pressOk(box);
        EXPECT_EQ(process.ExitCode(), 0);
    }
    {
        ScreenSaverFolder folder;
        // "/p" takes a window handle as a decimal number, so "abc" fails the conversion.
        ScreenSaverProcess process(folder.Executable(), L"/p abc");
        HWND box = waitForBox(process, L"Application error");
        ASSERT_NE(box, nullptr);
        const std::wstring text = messageBoxText(box);
        // rfind from position 0 can match only at the start, making this a prefix check; what
        // stands between it and "occurred." is left open.
        EXPECT_EQ(text.rfind(L"Exception ", 0), 0u) << codepage::narrow(text);
        EXPECT_NE(text.find(L"occurred.\r\n\r\n'abc' is not a valid integer value"), std::wstring::npos)
            << codepage::narrow(text);
        pressOk(box);
        EXPECT_EQ(process.ExitCode(), 1);
    }
}

TEST(EnglishProgram, TheFirstStartNamesItsGroupDefaultAndTheWindowsAreEnglish) {
    if (!englishSystem()) GTEST_SKIP() << "the English prefix's test (tests/run/english_test.sh)";
    {
        ScreenSaverFolder folder;
        ScreenSaverProcess process(folder.Executable(), L"/c");
        HWND dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = process.FindTopLevel(L"Tolvex Slideshow settings")) != nullptr; }));
        EXPECT_TRUE(waitFor([&] { return cfgtest::exists(folder.Utf8Path("TOLVEX0.GRD")); }));
        EXPECT_EQ(cfgtest::readBytes(folder.Utf8Path("TOLVEX0.GRD")), "Default\r\n");
        // Posted, not sent, so the test does not block on the dialog's thread.
        PostMessageW(dialog, WM_CLOSE, 0, 0);
        EXPECT_EQ(process.ExitCode(), 0);
        EXPECT_NE(cfgtest::readBytes(folder.Utf8Path("Tolvex.INI")).find("GroupName=Default\r\n"), std::string::npos);
    }
    {
        ScreenSaverFolder folder;
        ScreenSaverProcess process(folder.Executable(), L"/s");
        HWND window = nullptr;
        ASSERT_TRUE(waitFor(
            [&] { return (window = process.FindTopLevel(L"Tolvex Vol.1 slideshow", L"TolvexWindow")) != nullptr; }));
        PostMessageW(window, WM_CLOSE, 0, 0);
        EXPECT_EQ(process.ExitCode(), 0);
    }
}
