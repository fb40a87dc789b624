// The cross-fade seen on the screen: a red picture fading into a blue one.
#include "tests/e2e/ScreenSaverRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace e2e;

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

uint32_t centrePixel() { return screenPixel(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2); }

TEST(Fade, ARedPictureFadesIntoABlueOneThroughMixedFramesAndEndsExactlyBlue) {
    ScreenSaverFolder folder;
    const std::string red = folder.WritePicture("red.bmp", bmpBytes(64, 48, solid(kRed)));
    const std::string blue = folder.WritePicture("blue.bmp", bmpBytes(64, 48, solid(kBlue)));
    // A one-second fade every three seconds.
    folder.WriteSettings({"[Time]", "Count=30", "[Show]", "Size=1", "Fade=10"});
    folder.WriteGroup(0, "標準", {red, blue});
    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_NE(waitForFocusedSlideshow(process), nullptr);
    ASSERT_TRUE(waitFor([] { return centrePixel() == kRed; }));
    // Frames of both colours at once, then blue alone, exactly.
    int mixed = 0;
    ASSERT_TRUE(waitFor([&] {
        const uint32_t pixel = centrePixel();
        const uint32_t r = pixel >> 16 & 0xFF, b = pixel & 0xFF;
        if (r >= 24 && b >= 24) ++mixed;
        return pixel == kBlue;
    }));
    EXPECT_GT(mixed, 0) << "no frame between red and blue";
    // It stays blue: the last frame is the new picture itself.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    bool other = false;
    while (std::chrono::steady_clock::now() < end) other = other || centrePixel() != kBlue;
    EXPECT_FALSE(other);
    pressKey(VK_SPACE);
    EXPECT_EQ(process.ExitCode(), 0);
}

}  // namespace
