// Tolvex.scr on two monitors (the bench's X server with a 1024x768 primary and a
// 768x1024 portrait monitor right of it): the window covers both, each monitor
// shows its own picture or the background as the setting says, and a mouse
// movement on the second monitor ends the run; the settings dialog's own dialogs open
// on the monitor it is on. Run by scripts/two-monitors.sh.
#include "tests/e2e/ChildProcess.h"
#include "tests/e2e/ScreenSaverRun.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace e2e;

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kLime = 0x00FF00;

struct Point {
    int x, y;
};
// Points of each monitor, virtual-screen coordinates: corners and centre.
const std::vector<Point> kPrimary{{2, 2}, {512, 384}, {1021, 765}, {2, 765}};
const std::vector<Point> kSecond{{1026, 2}, {1408, 512}, {1789, 1021}, {1026, 1021}};

bool allShow(const std::vector<Point>& points, uint32_t colour) {
    for (const Point& p : points)
        if (!similar(screenPixel(p.x, p.y), colour, 8)) return false;
    return true;
}

std::string describe(const std::vector<Point>& points) {
    std::string text;
    char pixel[32];
    for (const Point& p : points) {
        snprintf(pixel, sizeof pixel, " %d,%d=%06x", p.x, p.y, screenPixel(p.x, p.y));
        text += pixel;
    }
    return text;
}

// The whole virtual screen as a BMP beside the test program, for a look afterwards.
void saveVirtualScreen(const std::string& name) {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    ScreenShot(true).SaveBmp(std::filesystem::path(path).parent_path() / codepage::widen(name));
}

// A portrait picture, then a landscape one, filling each monitor (size mode 1) on a
// lime background; 30 s a slide, so no tick comes while a test looks.
void writeSlides(const ScreenSaverFolder& folder, const std::vector<std::string>& showKeys) {
    const std::string blue = folder.WritePicture("blue.bmp", bmpBytes(30, 40, solid(kBlue)));
    const std::string red = folder.WritePicture("red.bmp", bmpBytes(40, 30, solid(kRed)));
    std::vector<std::string> lines{"[Time]", "Count=300", "[Show]", "Size=1", "BackColor=clLime"};
    lines.insert(lines.end(), showKeys.begin(), showKeys.end());
    lines.insert(lines.end(), {"[File]", "GroupName=標準"});
    folder.WriteSettings(lines);
    folder.WriteGroup(0, "標準", {blue, red});
}

// The settings dialog in a process of its own, over one empty group.
struct SettingsDialogRun {
    SettingsDialogRun() {
        folder.WriteGroup(0, "標準", {});
        process = std::make_unique<ScreenSaverProcess>(folder.Executable(), L"/c");
        waitFor([&] { return (settings = process->FindTopLevel(L"Tolvex スライドショーの設定")) != nullptr; });
    }
    ScreenSaverFolder folder;
    std::unique_ptr<ScreenSaverProcess> process;
    HWND settings = nullptr;
};

class TwoMonitors : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 2) << "the bench shows Wine one monitor";
        ASSERT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1792);
        ASSERT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1024);
    }
};

TEST_F(TwoMonitors, EachMonitorShowsItsOwnPictureSwappedOntoItsShape) {
    ScreenSaverFolder folder;
    writeSlides(folder, {});  // "Monitors" and "MatchShape" by default: 2 and 1
    ScreenSaverProcess process(folder.Executable(), L"/s");
    HWND window = waitForSlideshow(process);
    ASSERT_NE(window, nullptr);
    // Dealt blue to the primary and red to the portrait monitor, then swapped.
    EXPECT_TRUE(waitFor([] { return allShow(kPrimary, kRed) && allShow(kSecond, kBlue); }))
        << "primary" << describe(kPrimary) << ", second" << describe(kSecond);
    saveVirtualScreen("e2e_two_monitors_each.bmp");
    RECT bounds{};
    GetWindowRect(window, &bounds);
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.top, 0);
    EXPECT_EQ(bounds.right, 1792);
    EXPECT_EQ(bounds.bottom, 1024);
    EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
}

TEST_F(TwoMonitors, SettingsZeroAndOneShowThePrimaryOnlyOrTheSamePictureOnBoth) {
    const struct {
        const char* key;
        uint32_t primary, second;
        const char* shot;
    } cases[] = {
        {"Monitors=0", kBlue, kLime, "e2e_two_monitors_primary_only.bmp"},
        {"Monitors=1", kBlue, kBlue, "e2e_two_monitors_same.bmp"},
        {"MatchShape=0", kBlue, kRed, "e2e_two_monitors_unmatched.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        ScreenSaverFolder folder;
        writeSlides(folder, {c.key});
        ScreenSaverProcess process(folder.Executable(), L"/s");
        ASSERT_NE(waitForSlideshow(process), nullptr);
        EXPECT_TRUE(waitFor([&] { return allShow(kPrimary, c.primary) && allShow(kSecond, c.second); }))
            << "primary" << describe(kPrimary) << ", second" << describe(kSecond);
        saveVirtualScreen(c.shot);
        pressKey(VK_SPACE);
        EXPECT_EQ(process.ExitCode(), 0);
    }
}

// Light pixels (every channel 224 or more) of a shot inside an area.
int lightPixels(const ScreenShot& shot, const RECT& area) {
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const uint32_t pixel = shot.Pixel(x, y);
            if ((pixel >> 16 & 0xFF) >= 224 && (pixel >> 8 & 0xFF) >= 224 && (pixel & 0xFF) >= 224) ++count;
        }
    return count;
}

// Each monitor's picture has its caption (here its file's name) in that monitor's
// lower right corner; nothing else on either monitor is light.
TEST_F(TwoMonitors, EachMonitorsCaptionSitsInItsOwnLowerRightCorner) {
    ScreenSaverFolder folder;
    const std::string tall = folder.WritePicture("portrait.bmp", bmpBytes(30, 40, solid(0)));
    const std::string wide = folder.WritePicture("landscape.bmp", bmpBytes(40, 30, solid(0)));
    folder.WriteSettings({"[Time]", "Count=300", "[Show]", "Size=1", "Caption=3", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", {tall, wide});
    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_NE(waitForSlideshow(process), nullptr);
    // The corners as far as a caption reaches (a few times its height), and the rest.
    const RECT primaryCorner{1024 - 400, 768 - 100, 1024, 768}, secondCorner{1792 - 400, 1024 - 100, 1792, 1024};
    const RECT primaryRest{0, 0, 1024, 768 - 100}, secondRest{1024, 0, 1792, 1024 - 100};
    EXPECT_TRUE(waitFor([&] {
        const ScreenShot shot(true);
        return lightPixels(shot, primaryCorner) > 20 && lightPixels(shot, secondCorner) > 20;
    })) << "primary"
        << describe(kPrimary) << ", second" << describe(kSecond);
    saveVirtualScreen("e2e_two_monitors_captions.bmp");
    const ScreenShot shot(true);
    EXPECT_EQ(lightPixels(shot, primaryRest), 0);
    EXPECT_EQ(lightPixels(shot, secondRest), 0);
    pressKey(VK_SPACE);
    EXPECT_EQ(process.ExitCode(), 0);
}

// Each monitor's picture moves on its own monitor: one picture whose colour changes
// across it on both (a tick without motion shows the very same pixels again),
// pixels off the centres read again and again.
TEST_F(TwoMonitors, EveryMonitorMovesItsPicture) {
    ScreenSaverFolder folder;
    const auto gradient = [](int x, int y) { return static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y); };
    const std::string picture = folder.WritePicture("gradient.bmp", bmpBytes(256, 192, gradient));
    folder.WriteSettings(
        {"[Time]", "Count=40", "[Show]", "Size=1", "Motion=2", "BackColor=clLime", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", {picture});
    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_NE(waitForSlideshow(process), nullptr);
    const std::vector<Point> primary{{200, 150}, {824, 618}}, second{{1200, 200}, {1616, 824}};
    const auto pixels = [](const std::vector<Point>& points) {
        std::vector<uint32_t> values;
        for (const Point& p : points) values.push_back(screenPixel(p.x, p.y));
        return values;
    };
    ASSERT_TRUE(waitFor([&] {
        for (uint32_t pixel : pixels(primary)) {
            if (pixel == kLime) return false;
        }
        for (uint32_t pixel : pixels(second)) {
            if (pixel == kLime) return false;
        }
        return true;
    })) << "primary"
        << describe(primary) << ", second" << describe(second);
    const std::vector<uint32_t> primaryBefore = pixels(primary), secondBefore = pixels(second);
    bool primaryMoved = false, secondMoved = false;
    EXPECT_TRUE(waitFor([&] {
        primaryMoved = primaryMoved || pixels(primary) != primaryBefore;
        secondMoved = secondMoved || pixels(second) != secondBefore;
        return primaryMoved && secondMoved;
    })) << "primary moved "
        << primaryMoved << ", second moved " << secondMoved;
    saveVirtualScreen("e2e_two_monitors_motion.bmp");
    pressKey(VK_SPACE);
    EXPECT_EQ(process.ExitCode(), 0);
}

// Absolute coordinates over the whole virtual screen, mapping back onto the pixel.
void moveMouseOnDesktop(int x, int y) {
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = ((x - left) * 65536 + width - 1) / width;
    input.mi.dy = ((y - top) * 65536 + height - 1) / height;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    SendInput(1, &input, sizeof input);
}

TEST_F(TwoMonitors, AMouseMovementOnTheSecondMonitorEndsTheRun) {
    ScreenSaverFolder folder;
    writeSlides(folder, {});
    SetCursorPos(1400, 500);
    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_NE(waitForSlideshow(process), nullptr);
    ASSERT_TRUE(waitFor([] { return allShow(kSecond, kBlue); }));
    // The pointer where it was only records the first position.
    moveMouseOnDesktop(1400, 500);
    EXPECT_EQ(process.ExitCode(1), -1) << "the first position only records";
    POINT where{};
    GetCursorPos(&where);
    EXPECT_EQ(where.x, 1400);
    moveMouseOnDesktop(1500, 700);
    EXPECT_EQ(process.ExitCode(), 0);
}

RECT windowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

std::string describe(const RECT& rect) {
    char text[64];
    snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", rect.left, rect.top, rect.right, rect.bottom);
    return text;
}

bool inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

MONITORINFO monitorInfo(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    return info;
}

void click(HWND parent, const std::string& button) {
    HWND control = descendantWithText(parent, button);
    ASSERT_NE(control, nullptr) << button;
    PostMessageW(control, BM_CLICK, 0, 0);
}

// The settings dialog moved onto the second monitor, also half over its edges: the
// group and version dialogs open centred on it and inside that monitor's work area,
// not on the primary, and not spilling over the border onto the primary or past the
// screen's edge.
TEST_F(TwoMonitors, DialogsOverTheSettingsDialogOpenOnItsMonitor) {
    const HMONITOR second = MonitorFromPoint(POINT{1400, 500}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(second, nullptr);
    const RECT secondArea = monitorInfo(second).rcMonitor, work = monitorInfo(second).rcWork;
    ASSERT_EQ(describe(secondArea), "(1024,0)-(1792,1024)");

    SettingsDialogRun run;
    ASSERT_NE(run.settings, nullptr);
    ScreenSaverProcess& process = *run.process;
    HWND settings = run.settings;
    const RECT start = windowRect(settings);
    const int width = start.right - start.left, height = start.bottom - start.top;

    const struct {
        const char* where;
        int left, top;
        bool wholeOwnerOnTheMonitor;
    } owners[] = {
        {"centred on the second monitor", 1024 + (768 - width) / 2, (1024 - height) / 2, true},
        {"over the border, mostly on the second monitor", 1024 - width / 4, 300, false},
        {"half past the second monitor's bottom right corner", 1792 - width / 2, 1024 - height / 2, false},
    };
    const struct {
        const char *button, *caption, *close;
    } dialogs[] = {
        {"ｸﾞﾙｰﾌﾟ設定(&G)", "グループ設定", "閉じる　(&X)"},
        {"バージョン情報(&A)", "バージョン情報", "OK"},
    };
    for (const auto& owner : owners) {
        SCOPED_TRACE(owner.where);
        SetWindowPos(settings, nullptr, owner.left, owner.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(waitFor([&] {
            const RECT now = windowRect(settings);
            return now.left == owner.left && now.top == owner.top;
        })) << describe(windowRect(settings));
        const RECT ownerRect = windowRect(settings);
        ASSERT_EQ(MonitorFromWindow(settings, MONITOR_DEFAULTTONULL), second);

        for (const auto& d : dialogs) {
            SCOPED_TRACE(d.caption);
            click(settings, d.button);
            HWND dialog = nullptr;
            ASSERT_TRUE(
                waitFor([&] { return (dialog = process.FindTopLevel(codepage::widen(d.caption))) != nullptr; }));
            const RECT rect = windowRect(dialog);
            EXPECT_EQ(MonitorFromWindow(dialog, MONITOR_DEFAULTTONULL), second) << describe(rect);
            EXPECT_TRUE(inside(rect, work)) << describe(rect) << " in " << describe(work);
            if (owner.wholeOwnerOnTheMonitor) {
                EXPECT_NEAR(rect.left + rect.right, ownerRect.left + ownerRect.right, 2) << describe(rect);
                EXPECT_NEAR(rect.top + rect.bottom, ownerRect.top + ownerRect.bottom, 2) << describe(rect);
            }
            click(dialog, d.close);
            ASSERT_TRUE(waitFor([&] { return process.FindTopLevel(codepage::widen(d.caption)) == nullptr; }));
        }
    }

    click(settings, "閉じる");
    EXPECT_EQ(process.ExitCode(), 0);
}

// Windows tells the settings dialog on the second monitor that its DPI changed (this
// bench's monitors report one DPI, so the message is sent as Windows would send it):
// the dialog takes the size of its design at that DPI around the same centre, still
// on that monitor, and its size at the system's DPI when told so again.
TEST_F(TwoMonitors, TheSettingsDialogOnTheSecondMonitorFollowsADpiChange) {
    const HMONITOR second = MonitorFromPoint(POINT{1400, 500}, MONITOR_DEFAULTTONULL);
    ASSERT_NE(second, nullptr);
    SettingsDialogRun run;
    ASSERT_NE(run.settings, nullptr);
    ScreenSaverProcess& process = *run.process;
    HWND settings = run.settings;
    const RECT start = windowRect(settings);
    const int left = 1024 + (768 - (start.right - start.left)) / 2, top = 300;
    SetWindowPos(settings, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(waitFor([&] { return windowRect(settings).left == left; }));
    const RECT placed = windowRect(settings);
    HDC screen = GetDC(nullptr);
    const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    for (const int dpi : {systemDpi * 2, systemDpi}) {
        SCOPED_TRACE(dpi);
        // No suggested rectangle: a pointer means nothing in another process.
        SendMessageW(settings, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0);
        RECT client{};
        ASSERT_TRUE(waitFor([&] {
            GetClientRect(settings, &client);
            return client.right == MulDiv(370, dpi, 96);
        })) << client.right;
        EXPECT_EQ(client.bottom, MulDiv(270, dpi, 96));
        const RECT now = windowRect(settings);
        EXPECT_NEAR(now.left + now.right, placed.left + placed.right, 2) << describe(now);
        EXPECT_NEAR(now.top + now.bottom, placed.top + placed.bottom, 2) << describe(now);
        EXPECT_EQ(MonitorFromWindow(settings, MONITOR_DEFAULTTONULL), second);
        if (dpi != systemDpi) {
            // Kept once the dialog has painted its close button at the new size.
            POINT close{MulDiv(316, dpi, 96), MulDiv(257, dpi, 96)};
            ClientToScreen(settings, &close);
            waitFor([&] { return screenPixel(close.x, close.y) != 0; });
            saveVirtualScreen("e2e_two_monitors_settings_dpi.bmp");
        }
    }
    click(settings, "閉じる");
    EXPECT_EQ(process.ExitCode(), 0);
}

}  // namespace
