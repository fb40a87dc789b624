// The order of the pictures over several runs of Tolvex.scr: continuing after the last
// picture shown, shuffled rounds without repeats kept in TOLVEX.POS, a damaged
// positions file, and a preview that leaves no place behind.
#include "tests/e2e/ScreenSaverRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace e2e;

namespace {

const std::vector<uint32_t> kColours{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF};

// One plain picture per colour, the group "標準" listing them, filled over the screen.
void writeColourSlides(const ScreenSaverFolder& folder, size_t count, int tenths, int order) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < count; ++i)
        paths.push_back(folder.WritePicture("c" + std::to_string(i) + ".bmp", bmpBytes(64, 48, solid(kColours[i]))));
    folder.WriteSettings({"[Time]", "Count=" + std::to_string(tenths), "[Show]", "Size=1",
                          "Order=" + std::to_string(order), "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", paths);
}

// The index of the colour at this point of the screen, -1 for none of them.
int colourAt(int x, int y) {
    const uint32_t pixel = screenPixel(x, y);
    for (size_t i = 0; i < kColours.size(); ++i)
        if (similar(pixel, kColours[i])) return static_cast<int>(i);
    return -1;
}

int centreColour() { return colourAt(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2); }

HWND waitForFocusedSlideshow(const ScreenSaverProcess& process) {
    HWND window = nullptr;
    if (!waitFor([&] { return (window = process.FindTopLevel(kSlideshowCaption, L"TolvexWindow")) != nullptr; }))
        return nullptr;
    const bool focused = waitFor([&] {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        return GetForegroundWindow() == window && GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info) &&
               info.hwndFocus == window;
    });
    return focused ? window : nullptr;
}

// One full-screen run that shows `pictures` pictures and is then ended by a key: the
// pictures seen, in order.
std::vector<int> fullScreenRun(const ScreenSaverFolder& folder, size_t pictures) {
    ScreenSaverProcess process(folder.Executable(), L"/s");
    std::vector<int> seen;
    EXPECT_NE(waitForFocusedSlideshow(process), nullptr);
    EXPECT_TRUE(waitFor([&] {
        const int colour = centreColour();
        if (colour >= 0 && (seen.empty() || seen.back() != colour)) seen.push_back(colour);
        return seen.size() >= pictures;
    }));
    pressKey(VK_SPACE);
    EXPECT_EQ(process.ExitCode(), 0);
    return seen;
}

TEST(PictureOrder, ListOrderContinuesAfterTheLastPictureOfTheRunBefore) {
    ScreenSaverFolder folder;
    // Thirty seconds a slide: each run shows its first picture only.
    writeColourSlides(folder, 4, 300, 1);
    std::vector<int> firsts;
    for (int run = 0; run < 5; ++run) firsts.push_back(fullScreenRun(folder, 1).front());
    EXPECT_EQ(firsts, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_EQ(readBytes(folder.Path("TOLVEX.POS")).substr(0, 20), "Tolvex positions 1\r\n");
}

TEST(PictureOrder, ShuffledShortRunsShowEveryPictureOnceBeforeAnyComesAgain) {
    ScreenSaverFolder folder;
    writeColourSlides(folder, 6, 20, 2);
    std::vector<int> seen;
    for (int run = 0; run < 3; ++run) {
        const std::vector<int> shown = fullScreenRun(folder, 2);
        seen.insert(seen.end(), shown.begin(), shown.end());
    }
    std::vector<int> sorted = seen;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3, 4, 5})) << "seen: " << testing::PrintToString(seen);
}

TEST(PictureOrder, ADamagedPositionsFileStartsAsNewWithoutAMessageAndIsRewritten) {
    ScreenSaverFolder folder;
    writeColourSlides(folder, 3, 300, 2);
    std::string damaged = "Tolvex positions 1\r\ngroup 0 3 1 0000000000000000 2 0000000000000000\r\n";
    for (int i = 0; i < 200; ++i) damaged += static_cast<char>((i * 73 + 11) & 0xFF);
    writeBytes(folder.Path("TOLVEX.POS"), damaged);

    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_NE(waitForFocusedSlideshow(process), nullptr);
    EXPECT_TRUE(waitFor([] { return centreColour() >= 0; }));
    EXPECT_EQ(process.FindClass(L"#32770"), nullptr) << "no message box";
    pressKey(VK_SPACE);
    EXPECT_EQ(process.ExitCode(), 0);
    const std::string written = readBytes(folder.Path("TOLVEX.POS"));
    EXPECT_EQ(written.substr(0, 28), "Tolvex positions 1\r\ngroup 0 ");
    EXPECT_EQ(written.find('\xFF'), std::string::npos);
}

class PreviewOrder : public testing::TestWithParam<int> {};

TEST_P(PreviewOrder, ThePreviewWritesNoPlace) {
    ScreenSaverFolder folder;
    writeColourSlides(folder, 3, 5, GetParam());
    HostWindow host(200, 150, 320, 240);
    ASSERT_NE(host.Handle(), nullptr);
    const std::wstring handle = std::to_wstring(reinterpret_cast<uintptr_t>(host.Handle()));
    ScreenSaverProcess process(folder.Executable(), L"/p " + handle);
    // Three pictures one after another in the host: ticks have run.
    std::vector<int> seen;
    ASSERT_TRUE(waitFor([&] {
        const int colour = colourAt(360, 270);
        if (colour >= 0 && (seen.empty() || seen.back() != colour)) seen.push_back(colour);
        return seen.size() >= 3;
    }));
    host.Destroy();
    EXPECT_EQ(process.ExitCode(), 0);
    EXPECT_FALSE(std::filesystem::exists(folder.Path("TOLVEX.POS")));
}

INSTANTIATE_TEST_SUITE_P(Orders, PreviewOrder, testing::Values(1, 2));

}  // namespace
