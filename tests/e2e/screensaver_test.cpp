// Tolvex.scr started as the system starts it, checked from outside: its windows,
// the pixels on the screen, its files and its exit code.
#include "tests/e2e/ScreenSaverRun.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00, kBlack = 0x000000;

int screenWidth() { return GetSystemMetrics(SM_CXSCREEN); }
int screenHeight() { return GetSystemMetrics(SM_CYSCREEN); }

uint32_t centrePixel() { return screenPixel(screenWidth() / 2, screenHeight() / 2); }

// A message box of the process with this caption, once it is there.
HWND waitForMessageBox(const ScreenSaverProcess& process, const std::wstring& caption) {
    HWND box = nullptr;
    waitFor([&] { return (box = process.FindTopLevel(caption, L"#32770")) != nullptr; });
    return box;
}

// Waits for the picture at the centre of the screen to change twice: every input
// sent before has been handled by then, since timer ticks come after input.
bool waitForTwoSlides(int x, int y) {
    for (int change = 0; change < 2; ++change) {
        const uint32_t before = screenPixel(x, y);
        if (!waitFor([&] { return !similar(screenPixel(x, y), before); })) return false;
    }
    return true;
}

// Two plain pictures alternating every half second, stretched over the window.
void writeAlternatingSlides(const ScreenSaverFolder& folder) {
    const std::string red = folder.WritePicture("red.bmp", bmpBytes(64, 48, solid(kRed)));
    const std::string blue = folder.WritePicture("blue.bmp", bmpBytes(64, 48, solid(kBlue)));
    folder.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=1", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", {red, blue});
}

std::filesystem::path artefactFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

TEST(FullScreen, ShowsTheChosenGroupInListOrderOnTheBackgroundColour) {
    ScreenSaverFolder folder;
    const std::string green = folder.WritePicture("green.bmp", bmpBytes(480, 640, solid(kGreen)));
    const std::string blue = folder.WritePicture("縦長.bmp", bmpBytes(480, 640, solid(kBlue)));
    const std::string yellow = folder.WritePicture("yellow.jpg", jpegBytes(480, 640, solid(kYellow)));
    folder.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=2", "BackColor=clRed", "[File]", "GroupName=旅行"});
    folder.WriteGroup(0, "標準", {green});
    folder.WriteGroup(1, "旅行", {blue, yellow});

    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_NE(waitForFocusedSlideshow(process), nullptr);
    // One screenshot that shows the blue picture: the next slide may come at any time.
    std::optional<ScreenShot> blueShot;
    ASSERT_TRUE(waitFor([&] {
        blueShot.emplace();
        return similar(blueShot->Pixel(blueShot->Width() / 2, blueShot->Height() / 2), kBlue);
    }));

    // 480 x 640 in 1024 x 768 keeping the aspect ratio: 576 x 768 at Left 224.
    const ScreenShot& shot = *blueShot;
    shot.SaveBmp(artefactFolder() / "e2e_fullscreen.bmp");
    ASSERT_EQ(shot.Width(), 1024);
    ASSERT_EQ(shot.Height(), 768);
    struct Expected {
        int x, y;
        uint32_t colour;
    };
    for (const Expected& e : std::vector<Expected>{{0, 0, kRed},
                                                   {223, 384, kRed},
                                                   {224, 384, kBlue},
                                                   {224, 0, kBlue},
                                                   {799, 767, kBlue},
                                                   {800, 384, kRed},
                                                   {1023, 767, kRed}}) {
        EXPECT_TRUE(similar(shot.Pixel(e.x, e.y), e.colour, 8))
            << e.x << "," << e.y << ": " << std::hex << shot.Pixel(e.x, e.y);
    }

    // List order, wrapping round: blue, yellow, blue; slot 0's group never shows.
    std::vector<uint32_t> seen{kBlue};
    ASSERT_TRUE(waitFor([&] {
        const uint32_t pixel = centrePixel();
        for (uint32_t colour : {kBlue, kYellow, kGreen, kRed})
            if (similar(pixel, colour) && seen.back() != colour) seen.push_back(colour);
        return seen.size() >= 3;
    }));
    EXPECT_EQ(seen, (std::vector<uint32_t>{kBlue, kYellow, kBlue}));

    pressKey(VK_SPACE);
    EXPECT_EQ(process.ExitCode(), 0);
}

TEST(FullScreen, AMouseMovementClosesItButTheFirstPositionOnlyRecords) {
    ScreenSaverFolder folder;
    writeAlternatingSlides(folder);
    SetCursorPos(100, 100);
    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_NE(waitForFocusedSlideshow(process), nullptr);

    // The same position again, and a click without movement: the window stays.
    moveMouseTo(100, 100);
    moveMouseTo(100, 100);
    INPUT click[2]{};
    click[0].type = click[1].type = INPUT_MOUSE;
    click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, click, sizeof click[0]);
    ASSERT_TRUE(waitForTwoSlides(screenWidth() / 2, screenHeight() / 2));
    ASSERT_TRUE(process.Running());

    // One pixel off closes it; the run ends well.
    moveMouseTo(101, 100);
    EXPECT_EQ(process.ExitCode(), 0);
}

TEST(FullScreen, AKeyPressClosesItAndTheApplicationWindowIsAToolWindow) {
    ScreenSaverFolder folder;
    writeAlternatingSlides(folder);
    ScreenSaverProcess process(folder.Executable(), L"-S");
    HWND window = waitForFocusedSlideshow(process);
    ASSERT_NE(window, nullptr);
    HWND application = process.FindClass(L"TolvexApplication");
    ASSERT_NE(application, nullptr);
    EXPECT_TRUE(GetWindowLongW(application, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
    RECT rect{};
    GetWindowRect(window, &rect);
    EXPECT_EQ(rect.right - rect.left, screenWidth());
    EXPECT_EQ(rect.bottom - rect.top, screenHeight());

    pressKey(VK_SHIFT);
    EXPECT_EQ(process.ExitCode(), 0);
}

class Preview : public testing::TestWithParam<const wchar_t*> {};

TEST_P(Preview, FillsTheHostIgnoresInputAndEndsWithTheHost) {
    ScreenSaverFolder folder;
    writeAlternatingSlides(folder);
    HostWindow host(200, 150, 320, 240);
    ASSERT_NE(host.Handle(), nullptr);
    const std::wstring handle = std::to_wstring(reinterpret_cast<uintptr_t>(host.Handle()));
    ScreenSaverProcess process(folder.Executable(), std::wstring(GetParam()) + L" " + handle);

    HWND child = nullptr;
    ASSERT_TRUE(waitFor([&] {
        child = FindWindowExW(host.Handle(), nullptr, nullptr, nullptr);
        return child && IsWindowVisible(child);
    }));
    wchar_t caption[64] = {};
    GetWindowTextW(child, caption, 64);
    EXPECT_EQ(caption, kSlideshowCaption);
    RECT rect{};
    GetWindowRect(child, &rect);
    EXPECT_EQ(rect.left, 200);
    EXPECT_EQ(rect.top, 150);
    EXPECT_EQ(rect.right, 520);
    EXPECT_EQ(rect.bottom, 390);

    // Neither mouse movements nor keys close the preview. Posted messages are handled
    // in order: once the window has turned its drawing off, as asked after the input,
    // the input has been handled.
    for (int step = 0; step < 3; ++step) PostMessageW(child, WM_MOUSEMOVE, 0, MAKELPARAM(10 + step, 10));
    PostMessageW(child, WM_KEYDOWN, 'A', 0);
    PostMessageW(child, WM_SETREDRAW, FALSE, 0);
    ASSERT_TRUE(waitFor([&] { return !IsWindowVisible(child); }));
    PostMessageW(child, WM_SETREDRAW, TRUE, 0);
    EXPECT_TRUE(process.Running());
    EXPECT_TRUE(IsWindow(child));

    host.Destroy();
    EXPECT_EQ(process.ExitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Switches, Preview, testing::Values(L"/p", L"/l"));

TEST(Password, ShowsItsMessageAndEndsWithoutTouchingTheApplicationWindow) {
    for (const wchar_t* argument : {L"/a", L"xA"}) {
        SCOPED_TRACE(testing::Message() << (argument[0] == L'/' ? "/a" : "xA"));
        ScreenSaverFolder folder;
        ScreenSaverProcess process(folder.Executable(), argument);
        HWND box = waitForMessageBox(process, L"Tolvex");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(messageBoxText(box), L"パスワード対応はしていません");
        HWND application = process.FindClass(L"TolvexApplication");
        if (application) {
            EXPECT_FALSE(GetWindowLongW(application, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
        }
        pressOk(box);
        EXPECT_EQ(process.ExitCode(), 0);
        EXPECT_FALSE(std::filesystem::exists(folder.Path("TOLVEX0.GRD")));
    }
}

TEST(StartupError, APreviewHandleThatIsNoNumberEndsWithTheErrorBoxAndCode1) {
    struct Case {
        const wchar_t* arguments;
        const wchar_t* message;
    };
    for (const Case& c : {Case{L"/p abc", L"'abc' は整数ではありません"}, Case{L"/P", L"'' は整数ではありません"}}) {
        SCOPED_TRACE(testing::Message() << codepage::narrow(c.arguments));
        ScreenSaverFolder folder;
        ScreenSaverProcess process(folder.Executable(), c.arguments);
        HWND box = waitForMessageBox(process, L"アプリケーション エラー");
        ASSERT_NE(box, nullptr);
        EXPECT_NE(messageBoxText(box).find(c.message), std::wstring::npos) << codepage::narrow(messageBoxText(box));
        EXPECT_EQ(process.FindClass(L"TolvexWindow"), nullptr);
        pressOk(box);
        EXPECT_EQ(process.ExitCode(), 1);
    }
}

TEST(StartupError, APreviewHandleNamingNoWindowEndsWithTheErrorBoxAndCode1) {
    // A handle that named a window a moment ago, and one that never did.
    HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(gone, nullptr);
    DestroyWindow(gone);
    const std::wstring goneText = std::to_wstring(reinterpret_cast<uintptr_t>(gone));
    for (const std::wstring& handle : {goneText, std::wstring(L"1")}) {
        SCOPED_TRACE(codepage::narrow(handle));
        ScreenSaverFolder folder;
        ScreenSaverProcess process(folder.Executable(), L"/p " + handle);
        HWND box = waitForMessageBox(process, L"アプリケーション エラー");
        ASSERT_NE(box, nullptr);
        const std::wstring expected = L"'" + handle + L"' はウィンドウのハンドルではありません";
        EXPECT_NE(messageBoxText(box).find(expected), std::wstring::npos) << codepage::narrow(messageBoxText(box));
        EXPECT_EQ(process.FindClass(L"TolvexWindow"), nullptr);
        pressOk(box);
        EXPECT_EQ(process.ExitCode(), 1);
    }
}

TEST(FirstStart, WritesSlot0sGroupFileAndShowsTheBackground) {
    ScreenSaverFolder folder;
    ScreenSaverProcess process(folder.Executable(), L"");
    ASSERT_NE(waitForFocusedSlideshow(process), nullptr);
    const std::filesystem::path groupFile = folder.Path("TOLVEX0.GRD");
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(groupFile); }));
    EXPECT_EQ(readBytes(groupFile), std::string("\x95\x57\x8F\x80\r\n"));
    EXPECT_TRUE(waitFor([] { return centrePixel() == kBlack; }));
    pressKey(VK_RETURN);
    EXPECT_EQ(process.ExitCode(), 0);
}

TEST(BadSettings, AColourThatCannotBeReadIsReportedAndTheWindowStaysOnBlack) {
    ScreenSaverFolder folder;
    const std::string blue = folder.WritePicture("blue.bmp", bmpBytes(64, 48, solid(kBlue)));
    folder.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=1", "BackColor=red"});
    folder.WriteGroup(0, "標準", {blue});
    ScreenSaverProcess process(folder.Executable(), L"/s");

    HWND box = waitForMessageBox(process, L"Tolvex");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageBoxText(box), L"'red' は整数ではありません");
    pressOk(box);
    ASSERT_NE(waitForFocusedSlideshow(process), nullptr);
    ASSERT_TRUE(waitFor([] { return centrePixel() == kBlack; }));
    const ScreenShot shot;
    for (int y = 0; y < shot.Height(); y += 37)
        for (int x = 0; x < shot.Width(); x += 41) ASSERT_EQ(shot.Pixel(x, y), kBlack) << x << "," << y;
    EXPECT_TRUE(process.Running());

    pressKey(VK_ESCAPE);
    EXPECT_EQ(process.ExitCode(), 0);
}

}  // namespace
