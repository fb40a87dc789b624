#include "vcl/PictureKinds.h"
#include "vcl/Bitmap.h"
#include "vcl/Jpeg.h"

#include "tests/unit/TestGraphic.h"

#include <gtest/gtest.h>

namespace {

TEST(PictureKinds, TheExtensionChoosesTheReaderIgnoringCase) {
    const struct {
        const char* path;
        const char* extension;  // null: no kind
        bool jpeg;
    } cases[] = {
        {"C:\\pics\\a.jpg", ".JPG", true},       {"C:\\pics\\b.JPEG", ".JPEG", true},
        {"C:\\pics\\c.Bmp", ".BMP", false},      {"C:\\年表\\表.JPG", ".JPG", true},
        {"C:\\pics\\d.jpe", nullptr, false},     {"C:\\pics\\e.gif", nullptr, false},
        {"C:\\pics\\noext", nullptr, false},     {"C:\\pics.jpg\\noext", nullptr, false},
        {"C:\\pics\\a.bmp.txt", nullptr, false},
    };
    for (const auto& c : cases) {
        const PictureKind* kind = PictureKindOf(c.path);
        if (!c.extension) {
            EXPECT_EQ(kind, nullptr) << c.path;
            continue;
        }
        ASSERT_NE(kind, nullptr) << c.path;
        EXPECT_STREQ(kind->extension, c.extension);
        const std::unique_ptr<TGraphic> reader = kind->create();
        EXPECT_EQ(dynamic_cast<TJPEGImage*>(reader.get()) != nullptr, c.jpeg) << c.path;
        EXPECT_EQ(dynamic_cast<TBitmap*>(reader.get()) != nullptr, !c.jpeg) << c.path;
    }
}

TEST(PictureKinds, ThePatternsListEveryKindInLowerCase) { EXPECT_EQ(PicturePatterns(), "*.bmp;*.jpg;*.jpeg"); }

// A picture with transparent pixels: its rows are premultiplied BGRA.
class TranslucentGraphic : public TestGraphic {
public:
    explicit TranslucentGraphic(std::vector<uint32_t> pixels)
        : TestGraphic(static_cast<int>(pixels.size()), 1), pixels_(std::move(pixels)) {}
    void Decode(RowSink& sink, int, int) const override {
        const TRect needed = sink.Begin(Width(), 1, RowFormat(4, true));
        if (needed.Height() > 0) sink.PushRow(reinterpret_cast<const uint8_t*>(pixels_.data() + needed.Left));
    }

private:
    std::vector<uint32_t> pixels_;
};

TEST(Surface, TransparentPixelsAreBlendedOverTheBackground) {
    // Opaque red, half-covering premultiplied dark green, fully transparent.
    TranslucentGraphic graphic({0xFFFF0000, 0x80004000, 0x00000000});
    PixelBuffer screen(3, 1, 0x0000FF);
    graphic.Draw(screen, Rect(0, 0, 3, 1), Rect(0, 0, 3, 1));
    EXPECT_EQ(screen.Pixel(0, 0), 0xFF0000u);
    EXPECT_EQ(screen.Pixel(1, 0), 0x00407Fu);  // blue shows through by 127/255
    EXPECT_EQ(screen.Pixel(2, 0), 0x0000FFu);
}

}  // namespace
