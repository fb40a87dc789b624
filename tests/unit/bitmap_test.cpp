#include "picture/Bitmap.h"
#include "base/SysUtils.h"

#include "tests/unit/PictureSupport.h"

#include <gtest/gtest.h>

namespace {

using picture_support::ImageFixture;
using picture_support::Pixel;
using picture_support::ReadFixture;

// The picture every valid BMP fixture shows (scripts/make-image-fixtures.py).
constexpr int kWidth = 13, kHeight = 5;
const uint32_t kPalette[16] = {
    Pixel(0, 0, 0),     Pixel(255, 255, 255), Pixel(255, 0, 0),     Pixel(0, 255, 0),
    Pixel(0, 0, 255),   Pixel(255, 255, 0),   Pixel(0, 255, 255),   Pixel(255, 0, 255),
    Pixel(128, 0, 0),   Pixel(0, 128, 0),     Pixel(0, 0, 128),     Pixel(128, 128, 0),
    Pixel(0, 128, 128), Pixel(128, 0, 128),   Pixel(192, 192, 192), Pixel(128, 128, 128),
};
int PatternIndex(int x, int y, bool oneBit) { return oneBit ? (x + y) % 2 : (x / 3 + y) % 16; }

// A channel stored with fewer bits, as it reads back scaled to 8 bits.
uint32_t Reduced(uint32_t pixel, int redBits, int greenBits, int blueBits) {
    const auto channel = [](uint32_t value, int bits) {
        const uint32_t maximum = (1u << bits) - 1;
        return ((value >> (8 - bits)) * 255 + maximum / 2) / maximum;
    };
    return channel(pixel >> 16 & 0xFF, redBits) << 16 | channel(pixel >> 8 & 0xFF, greenBits) << 8 |
           channel(pixel & 0xFF, blueBits);
}

struct FormCase {
    const char* file;
    bool oneBit;
    int redBits, greenBits, blueBits;
};

TEST(Bitmap, ReadsEveryFormWindowsWrites) {
    const FormCase cases[] = {
        {"rgb24.bmp", false, 8, 8, 8},
        {"rgb24-topdown.bmp", false, 8, 8, 8},
        {"pal1.bmp", true, 8, 8, 8},
        {"pal4.bmp", false, 8, 8, 8},
        {"pal8.bmp", false, 8, 8, 8},
        {"core8.bmp", false, 8, 8, 8},
        {"rgb16-555.bmp", false, 5, 5, 5},
        {"bitfields16-565.bmp", false, 5, 6, 5},
        {"v4-rgb32-alpha.bmp", false, 8, 8, 8},
        {"v5-bitfields32-topdown.bmp", false, 8, 8, 8},
        {"rle8.bmp", false, 8, 8, 8},
        {"rle4.bmp", false, 8, 8, 8},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.file);
        TBitmap bitmap;
        bitmap.LoadFromFile(ImageFixture(c.file));
        ASSERT_EQ(bitmap.Width(), kWidth);
        ASSERT_EQ(bitmap.Height(), kHeight);
        const PixelBuffer pixels = bitmap.ToPixels();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t expected =
                    Reduced(kPalette[PatternIndex(x, y, c.oneBit)], c.redBits, c.greenBits, c.blueBits);
                ASSERT_EQ(pixels.Pixel(x, y), expected) << "at " << x << "," << y;
            }
        // Drawn at its natural size, a bitmap shows exactly its pixels.
        PixelBuffer screen(20, 10, 0x123456);
        bitmap.Draw(screen, Rect(3, 2, 3 + kWidth, 2 + kHeight), Rect(0, 0, 20, 10));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) ASSERT_EQ(screen.Pixel(x + 3, y + 2), pixels.Pixel(x, y));
        EXPECT_EQ(screen.Pixel(2, 2), 0x123456u);
        EXPECT_EQ(screen.Pixel(3 + kWidth, 2), 0x123456u);
    }
}

TEST(Bitmap, PaletteEntriesMissingFromTheFileShowBlack) {
    TBitmap bitmap;
    bitmap.LoadFromFile(ImageFixture("pal8-short-palette.bmp"));
    const PixelBuffer pixels = bitmap.ToPixels();
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const int index = PatternIndex(x, y, false);
            ASSERT_EQ(pixels.Pixel(x, y), index < 4 ? kPalette[index] : 0u) << x << "," << y;
        }
}

// Builds a BMP file of an info header and the bytes behind it.
std::string InfoBitmap(int width, int height, int bits, uint32_t compression, const std::string& palette,
                       const std::string& data) {
    std::string bytes = "BM";
    const auto u32 = [&bytes](uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    const auto u16 = [&bytes](uint32_t value) {
        bytes += static_cast<char>(value & 0xFF);
        bytes += static_cast<char>(value >> 8 & 0xFF);
    };
    u32(static_cast<uint32_t>(54 + palette.size() + data.size()));
    u32(0);
    u32(static_cast<uint32_t>(54 + palette.size()));
    u32(40);
    u32(static_cast<uint32_t>(width));
    u32(static_cast<uint32_t>(height));
    u16(1);
    u16(static_cast<uint32_t>(bits));
    u32(compression);
    u32(static_cast<uint32_t>(data.size()));
    u32(0);
    u32(0);
    u32(0);
    u32(0);
    return bytes + palette + data;
}

TEST(Bitmap, RaisesTheBitmapErrorForAnythingInvalid) {
    const std::string rows4x2(16 * 2, '\x7F');
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"offset outside the file", ReadFixture("offset-outside.bmp")},
        {"rows missing at the end", ReadFixture("truncated-rows.bmp")},
        {"100000 x 100000 in 118 bytes", ReadFixture("huge-size.bmp")},
        {"JPEG compression", ReadFixture("compression-jpeg.bmp")},
        {"RLE of 40000 x 40000", ReadFixture("rle8-huge.bmp")},
        {"RLE of 201 x 327680 (found by fuzzing)", ReadFixture("rle4-above-limit.bmp")},
        {"a JPEG file", ReadFixture("photo-420.jpg")},
        {"empty", ""},
        {"signature only", "BM"},
        {"file header only", ReadFixture("rgb24.bmp").substr(0, 14)},
        {"header cut short", ReadFixture("rgb24.bmp").substr(0, 30)},
        {"width 0", InfoBitmap(0, 2, 24, 0, "", rows4x2)},
        {"height 0", InfoBitmap(4, 0, 24, 0, "", rows4x2)},
        {"2 bits per pixel", InfoBitmap(4, 2, 2, 0, "", rows4x2)},
        {"RLE8 with 4 bits per pixel", InfoBitmap(4, 2, 4, 1, std::string(64, '\0'), "\0\1")},
        {"RLE4 with 8 bits per pixel", InfoBitmap(4, 2, 8, 2, std::string(1024, '\0'), "\0\1")},
        {"top-down RLE", InfoBitmap(4, -2, 8, 1, std::string(1024, '\0'), std::string("\2\1\0\1", 4))},
        {"bit fields with 24 bits", InfoBitmap(4, 2, 24, 3, std::string(12, '\xFF'), rows4x2)},
        {"unknown compression", InfoBitmap(4, 2, 24, 9, "", rows4x2)},
        {"height -2147483648", InfoBitmap(4, INT32_MIN, 24, 0, "", rows4x2)},
    };
    for (const auto& c : cases) {
        TBitmap bitmap;
        try {
            bitmap.LoadFromBytes(c.bytes);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EInvalidGraphic& error) {
            EXPECT_EQ(error.Message(), "ビットマップイメージが不正です") << c.name;
        }
    }
}

TEST(Bitmap, KeepsItsPictureWhenALoadFails) {
    TBitmap bitmap;
    bitmap.LoadFromFile(ImageFixture("rgb24.bmp"));
    EXPECT_THROW(bitmap.LoadFromFile(ImageFixture("offset-outside.bmp")), EInvalidGraphic);
    EXPECT_EQ(bitmap.Width(), kWidth);
    EXPECT_EQ(bitmap.ToPixels().Pixel(3, 0), kPalette[1]);
}

TEST(Bitmap, AMissingFileRaisesTheOpenError) {
    TBitmap bitmap;
    const std::string path = ImageFixture("no-such-picture.bmp");
    try {
        bitmap.LoadFromFile(path);
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "ファイル " + path + " は開けません");
    }
}

TEST(Bitmap, RleRunsPastTheRowEndAreCutOff) {
    // Bottom row: a run of 200; next row up: an absolute block of 200; then a move
    // far to the right and a run there; see scripts/make-image-fixtures.py.
    TBitmap bitmap;
    bitmap.LoadFromFile(ImageFixture("rle8-overflow.bmp"));
    const PixelBuffer pixels = bitmap.ToPixels();
    for (int x = 0; x < kWidth; ++x) {
        EXPECT_EQ(pixels.Pixel(x, 4), kPalette[2]);
        EXPECT_EQ(pixels.Pixel(x, 3), kPalette[x]);
        for (int y = 0; y < 3; ++y) EXPECT_EQ(pixels.Pixel(x, y), kPalette[0]);
    }
}

TEST(Bitmap, ATruncatedRleStreamShowsThePartRead) {
    TBitmap bitmap;
    bitmap.LoadFromFile(ImageFixture("rle8-truncated.bmp"));
    const PixelBuffer pixels = bitmap.ToPixels();
    // RLE rows run from the bottom: the bottom row is whole, the top row never came.
    for (int x = 0; x < kWidth; ++x) {
        EXPECT_EQ(pixels.Pixel(x, kHeight - 1), kPalette[PatternIndex(x, kHeight - 1, false)]);
        EXPECT_EQ(pixels.Pixel(x, 0), kPalette[0]);
    }
}

TEST(Bitmap, RleMovesAndEndOfBitmapLeaveTheRestAtIndexZero) {
    // 4 x 3, palette 0 blue, 1 red: a run of 2 red, a move (1 right, 1 up), one red,
    // end of bitmap.
    std::string palette = std::string("\xFF\0\0\0", 4) + std::string("\0\0\xFF\0", 4);
    palette += std::string(254 * 4, '\0');
    const std::string data("\2\1\0\2\1\1\1\1\0\1", 10);
    TBitmap bitmap;
    bitmap.LoadFromBytes(InfoBitmap(4, 3, 8, 1, palette, data));
    const PixelBuffer pixels = bitmap.ToPixels();
    const uint32_t blue = Pixel(0, 0, 255), red = Pixel(255, 0, 0);
    const uint32_t expected[3][4] = {{blue, blue, blue, blue}, {blue, blue, blue, red}, {red, red, blue, blue}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(pixels.Pixel(x, y), expected[y][x]) << x << "," << y;
}

TEST(Bitmap, ALargeRlePictureShowsTheRowsItsDataReachesAndIndexZeroAbove) {
    // 4096 x 4096 in 12 bytes: 3 red at the bottom row, end of line, a move 5 right
    // and 200 up, 2 red, end of bitmap. Rows are drawn at natural size, 8 at a time.
    std::string palette = std::string("\xFF\0\0\0", 4) + std::string("\0\0\xFF\0", 4);
    palette += std::string(254 * 4, '\0');
    const std::string data("\3\1\0\0\0\2\5\xC8\2\1\0\1", 12);
    TBitmap bitmap;
    bitmap.LoadFromBytes(InfoBitmap(4096, 4096, 8, 1, palette, data));
    const uint32_t blue = Pixel(0, 0, 255), red = Pixel(255, 0, 0);
    const auto expected = [&](int x, int y) {
        if (y == 4095) return x < 3 ? red : blue;
        if (y == 4095 - 201) return x == 5 || x == 6 ? red : blue;
        return blue;
    };
    for (const int top : {0, 3890, 4088}) {
        SCOPED_TRACE(top);
        PixelBuffer screen(8, 8, 0xABCDEF);
        bitmap.Draw(screen, Rect(0, -top, 4096, 4096 - top), Rect(0, 0, 8, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(screen.Pixel(x, y), expected(x, top + y)) << x << "," << top + y;
    }
}

TEST(Bitmap, CopiesShareThePictureAndStayWhenTheOriginalLoadsAnother) {
    TBitmap bitmap;
    bitmap.LoadFromFile(ImageFixture("pal4.bmp"));
    const std::unique_ptr<TGraphic> copy = bitmap.Clone();
    bitmap.LoadFromFile(ImageFixture("pal1.bmp"));
    PixelBuffer screen(kWidth, kHeight);
    copy->Draw(screen, Rect(0, 0, kWidth, kHeight), Rect(0, 0, kWidth, kHeight));
    EXPECT_EQ(screen.Pixel(12, 0), kPalette[4]);
    EXPECT_EQ(bitmap.ToPixels().Pixel(12, 0), kPalette[0]);
}

TEST(Bitmap, DrawsScaledSmoothlyAndOnlyInsideTheClip) {
    // Columns alternating black and white reduced to half width average to grey:
    // dropping pixels would show black or white.
    PixelBuffer stripes(8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) stripes.Row(y)[x] = x % 2 ? 0xFFFFFFu : 0;
    TBitmap bitmap(stripes);
    PixelBuffer screen(10, 10, 0xABCDEF);
    bitmap.Draw(screen, Rect(1, 1, 5, 3), Rect(0, 0, 4, 10));
    for (int y = 1; y < 3; ++y) {
        for (int x = 1; x < 4; ++x) EXPECT_EQ(screen.Pixel(x, y), Pixel(128, 128, 128)) << x << "," << y;
        EXPECT_EQ(screen.Pixel(4, y), 0xABCDEFu);  // outside the clip
    }
    EXPECT_EQ(screen.Pixel(1, 0), 0xABCDEFu);
    EXPECT_EQ(screen.Pixel(1, 3), 0xABCDEFu);
}

TEST(Bitmap, ATallThinRlePictureDrawsScaledDown) {
    // Found by fuzzing: 13 x 524293 pixels, which once took seconds to reduce.
    TBitmap bitmap;
    bitmap.LoadFromFile(ImageFixture("rle8-tall.bmp"));
    EXPECT_EQ(bitmap.Width(), 13);
    EXPECT_EQ(bitmap.Height(), 524293);
    PixelBuffer screen(96, 64, 0xABCDEF);
    bitmap.Draw(screen, Rect(0, 0, 96, 64), Rect(0, 0, 96, 64));
    for (uint32_t pixel : screen.Pixels()) ASSERT_NE(pixel, 0xABCDEFu);
}

TEST(Bitmap, AnEmptyBitmapDrawsNothing) {
    TBitmap bitmap;
    EXPECT_TRUE(bitmap.Empty());
    PixelBuffer screen(4, 4, 7);
    bitmap.Draw(screen, Rect(0, 0, 4, 4), Rect(0, 0, 4, 4));
    for (uint32_t pixel : screen.Pixels()) EXPECT_EQ(pixel, 7u);
}

}  // namespace
