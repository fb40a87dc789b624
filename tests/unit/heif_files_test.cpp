// The HEIF reader on small files kept in the heif fuzz target's seeds, in both
// trees: the Windows build decodes HEVC and AV1 with the libraries linked into it.
#include "picture/Heif.h"

#include "tests/unit/PictureSupport.h"

#include <gtest/gtest.h>

namespace {

constexpr uint32_t kBackground = 0x3060C0;

std::string Seed(const std::string& name) { return std::string(TOLVEX_FIXTURES) + "/../../fuzz/corpus/heif/" + name; }

TEST(HeifFiles, BothCodecsDecodeWithTheirBoxesAndAlpha) {
    const struct {
        const char* name;
        int width, height;  // as shown
        bool transparentCorner;
    } cases[] = {
        {"gradients.heic", 16, 12, false}, {"turned-exif.heic", 12, 16, false}, {"grid.heic", 13, 7, false},
        {"alpha.heic", 16, 12, true},      {"alpha-p3.avif", 16, 12, true},     {"pq-10bit.heic", 16, 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        THeifImage picture;
        picture.LoadFromFile(Seed(c.name));
        ASSERT_EQ(picture.Width(), c.width);
        ASSERT_EQ(picture.Height(), c.height);
        PixelBuffer screen(c.width, c.height, kBackground);
        picture.Draw(screen, Rect(0, 0, c.width, c.height), Rect(0, 0, c.width, c.height));
        // Decoded: all but a few pixels differ from the background, which shows
        // through only near the top left corner of the seeds with alpha.
        int background = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) background += screen.Pixel(x, y) == kBackground;
        EXPECT_LT(background, c.width * c.height / 8);
        if (c.transparentCorner) {
            // Lossy alpha: nearly transparent.
            for (const int shift : {0, 8, 16})
                EXPECT_NEAR(static_cast<int>((screen.Pixel(0, 0) >> shift) & 0xFF),
                            static_cast<int>((kBackground >> shift) & 0xFF), 16);
        }
    }
}

}  // namespace
