#include "picture/PictureKinds.h"
#include "picture/Bitmap.h"
#include "picture/Gif.h"
#include "picture/Heif.h"
#include "picture/Jpeg.h"
#include "picture/Png.h"
#include "picture/WebP.h"
#include "util/FileSearch.h"

#include "tests/unit/TestGraphic.h"

#include <gtest/gtest.h>

namespace {

enum class Reader { None, Bitmap, Jpeg, Png, Gif, WebP, Heif };

Reader ReaderOf(const TGraphic* graphic) {
    if (dynamic_cast<const TJPEGImage*>(graphic)) return Reader::Jpeg;
    if (dynamic_cast<const TBitmap*>(graphic)) return Reader::Bitmap;
    if (dynamic_cast<const TPngImage*>(graphic)) return Reader::Png;
    if (dynamic_cast<const TGIFImage*>(graphic)) return Reader::Gif;
    if (dynamic_cast<const TWebPImage*>(graphic)) return Reader::WebP;
    if (dynamic_cast<const THeifImage*>(graphic)) return Reader::Heif;
    return Reader::None;
}

TEST(PictureKinds, TheExtensionChoosesTheReaderIgnoringCase) {
    const struct {
        const char* path;
        const char* extension;  // null: no kind
        Reader reader;
    } cases[] = {
        {"C:\\pics\\a.jpg", ".JPG", Reader::Jpeg},      {"C:\\pics\\b.JPEG", ".JPEG", Reader::Jpeg},
        {"C:\\pics\\c.Bmp", ".BMP", Reader::Bitmap},    {"C:\\年表\\表.JPG", ".JPG", Reader::Jpeg},
        {"C:\\pics\\e.gif", ".GIF", Reader::Gif},       {"C:\\pics\\e.GIF", ".GIF", Reader::Gif},
        {"C:\\pics\\f.png", ".PNG", Reader::Png},       {"C:\\年表\\表.Png", ".PNG", Reader::Png},
        {"C:\\pics\\g.webp", ".WEBP", Reader::WebP},    {"C:\\pics\\g.WebP", ".WEBP", Reader::WebP},
        {"C:\\pics\\p.HEIC", ".HEIC", Reader::Heif},    {"C:\\年表\\表.heic", ".HEIC", Reader::Heif},
        {"C:\\pics\\q.heif", ".HEIF", Reader::Heif},    {"C:\\pics\\r.Hif", ".HIF", Reader::Heif},
        {"C:\\pics\\s.avif", ".AVIF", Reader::Heif},    {"C:\\pics\\t.AVIF", ".AVIF", Reader::Heif},
        {"C:\\pics\\u.hei", nullptr, Reader::None},     {"C:\\pics\\v.avi", nullptr, Reader::None},
        {"C:\\pics\\d.jpe", nullptr, Reader::None},     {"C:\\pics\\h.web", nullptr, Reader::None},
        {"C:\\pics\\i.pn", nullptr, Reader::None},      {"C:\\pics\\j.tif", nullptr, Reader::None},
        {"C:\\pics\\noext", nullptr, Reader::None},     {"C:\\pics.jpg\\noext", nullptr, Reader::None},
        {"C:\\pics\\a.bmp.txt", nullptr, Reader::None}, {"C:\\pics\\a.png.gz", nullptr, Reader::None},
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
        EXPECT_EQ(ReaderOf(reader.get()), c.reader) << c.path;
    }
}

TEST(PictureKinds, ThePatternsListEveryKindInLowerCase) {
    EXPECT_EQ(PicturePatterns(), "*.bmp;*.jpg;*.jpeg;*.png;*.gif;*.webp;*.heic;*.heif;*.hif;*.avif");
}

TEST(PictureKinds, ThePictureNameTestTakesEveryKindInAnyCase) {
    const std::string patterns = PicturePatterns();
    for (const char* name :
         {"a.png", "a.PNG", "a.Png", "a.gif", "a.GIF", "a.webp", "a.WEBP", "a.WebP", "a.bmp", "a.JPG", "a.jpeg",
          "C:\\年表\\表.png", "a.heic", "a.HEIC", "a.heif", "a.HIF", "a.avif", "a.Avif"})
        EXPECT_TRUE(MatchExt(name, patterns)) << name;
    for (const char* name : {"a.tif", "a.tiff", "a.pngx", "a.webpp", "a.heics", "noext"})
        EXPECT_FALSE(MatchExt(name, patterns)) << name;
}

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
