// A PNG with transparent parts shown full screen: the slideshow's background colour
// shows through where the picture is transparent and blends where it is translucent.
#include "tests/e2e/ScreenSaverRun.h"
#include "tests/unit/PictureFormats.h"

#include <gtest/gtest.h>

using namespace e2e;

namespace {

TEST(FullScreen, APngWithTransparencyShowsOnTheBackgroundColour) {
    // 480 x 640 in thirds: transparent white, half-covering blue, opaque green.
    picture_formats::Rgba picture{480, 640, std::vector<uint8_t>(480 * 640 * 4)};
    for (int y = 0; y < 640; ++y)
        for (int x = 0; x < 480; ++x) {
            uint8_t* p = picture.At(x, y);
            const int third = x / 160;
            const uint8_t colours[3][4] = {{255, 255, 255, 0}, {0, 0, 255, 128}, {0, 255, 0, 255}};
            std::copy(colours[third], colours[third] + 4, p);
        }
    ScreenSaverFolder folder;
    const std::string png =
        folder.WritePicture("透明.png", picture_formats::EncodePng(picture, {PNG_COLOR_TYPE_RGB_ALPHA, 8}));
    folder.WriteSettings({"[Time]", "Count=5", "[Show]", "Size=2", "BackColor=clRed", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", {png});

    ScreenSaverProcess process(folder.Executable(), L"/s");
    HWND window = nullptr;
    ASSERT_TRUE(
        waitFor([&] { return (window = process.FindTopLevel(kSlideshowCaption, L"TolvexWindow")) != nullptr; }));
    // 480 x 640 in 1024 x 768 keeping the aspect ratio: 576 x 768 at Left 224, each
    // third 192 wide.
    ASSERT_TRUE(waitFor([] { return similar(screenPixel(704, 384), 0x00FF00); }));
    const ScreenShot shot;
    struct Expected {
        int x, y;
        uint32_t colour;
    };
    for (const Expected& e : std::vector<Expected>{{100, 384, 0xFF0000},
                                                   {320, 384, 0xFF0000},
                                                   {320, 10, 0xFF0000},
                                                   {512, 384, 0x7F0080},
                                                   {512, 757, 0x7F0080},
                                                   {704, 384, 0x00FF00},
                                                   {900, 384, 0xFF0000}}) {
        EXPECT_TRUE(similar(shot.Pixel(e.x, e.y), e.colour, 6))
            << e.x << "," << e.y << ": " << std::hex << shot.Pixel(e.x, e.y);
    }
    pressKey(VK_SPACE);
    EXPECT_EQ(process.ExitCode(), 0);
}

}  // namespace
