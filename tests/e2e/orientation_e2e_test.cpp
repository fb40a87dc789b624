// A photo stored landscape and tagged to be turned a quarter clockwise, as a phone
// stores a portrait photo: shown full screen as a portrait, on a screenshot.
#include "tests/e2e/ScreenSaverRun.h"
#include "tests/unit/PhotoMetadataSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace e2e;

namespace {

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF;

// Stored 640 x 480: the left half green, the right half blue.
std::string taggedPortrait() {
    PixelBuffer stored(640, 480, kGreen);
    for (int y = 0; y < 480; ++y)
        for (int x = 320; x < 640; ++x) stored.Row(y)[x] = kBlue;
    return photo_metadata::EncodeJpeg(stored, {{JPEG_APP0 + 1, photo_metadata::ExifSegment(6, true)}});
}

std::filesystem::path artefactFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

TEST(FullScreenOrientation, APortraitTaggedPhotoIsShownUpright) {
    ScreenSaverFolder folder;
    const std::string photo = folder.WritePicture("portrait.jpg", taggedPortrait());
    folder.WriteSettings({"[Time]", "Count=50", "[Show]", "Size=2", "BackColor=clRed", "[File]", "GroupName=標準"});
    folder.WriteGroup(0, "標準", {photo});

    ScreenSaverProcess process(folder.Executable(), L"/s");
    ASSERT_TRUE(waitFor([&] { return process.FindTopLevel(kSlideshowCaption, L"TolvexWindow") != nullptr; }));
    ASSERT_TRUE(waitFor([] { return similar(screenPixel(512, 200), kGreen); }));

    // Turned, it is 480 x 640: 576 x 768 at Left 224 on 1024 x 768, the stored
    // left half at the top.
    const ScreenShot shot;
    shot.SaveBmp(artefactFolder() / "e2e_orientation.bmp");
    ASSERT_EQ(shot.Width(), 1024);
    ASSERT_EQ(shot.Height(), 768);
    const struct {
        int x, y;
        uint32_t colour;
    } expected[] = {
        {223, 384, kRed},   {224, 10, kGreen}, {799, 10, kGreen}, {800, 384, kRed},
        {512, 370, kGreen}, {512, 398, kBlue}, {224, 757, kBlue}, {799, 757, kBlue},
    };
    for (const auto& e : expected) {
        EXPECT_TRUE(similar(shot.Pixel(e.x, e.y), e.colour, 8))
            << e.x << "," << e.y << ": " << std::hex << shot.Pixel(e.x, e.y);
    }
    pressKey(VK_SPACE);
    EXPECT_EQ(process.ExitCode(), 0);
}

}  // namespace
