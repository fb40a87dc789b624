#include "picture/Jpeg.h"
#include "base/SysUtils.h"
#include "picture/Bitmap.h"

#include "tests/unit/PhotoMetadataSupport.h"
#include "tests/unit/PictureSupport.h"

#include <gtest/gtest.h>

#include <jerror.h>

namespace {

using picture_support::DecodeReference;
using picture_support::EncodeJpeg;
using picture_support::ImageFixture;
using picture_support::PhotoLike;
using picture_support::Psnr;
using picture_support::ReadFixture;

constexpr uint32_t kBackground = 0x203040;

TRect Whole(const PixelBuffer& pixels) { return Rect(0, 0, pixels.Width(), pixels.Height()); }

// A JPEG picture whose decodes the test sees: how many there were and the rows the
// last one pushed into the drawing's sink.
class ObservedJpeg : public TJPEGImage {
public:
    void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const override {
        ++decodes;
        lastRows = 0;
        CountingSink counting(sink, lastRows);
        TJPEGImage::Decode(counting, drawnWidth, drawnHeight);
    }
    mutable int decodes = 0;
    mutable int lastRows = 0;

private:
    class CountingSink : public RowSink {
    public:
        CountingSink(RowSink& sink, int& rows) : sink_(sink), rows_(rows) {}
        TRect Begin(int width, int height, RowFormat format) override { return sink_.Begin(width, height, format); }
        void PushRow(const uint8_t* pixels) override {
            ++rows_;
            sink_.PushRow(pixels);
        }
        bool Done() const override { return sink_.Done(); }

    private:
        RowSink& sink_;
        int& rows_;
    };
};

TEST(Jpeg, ReadsTheSizeFromTheHeaderAndDrawsTheBestQualityDecode) {
    for (const char* name : {"photo-420.jpg", "photo-444.jpg", "photo-progressive.jpg", "photo-gray.jpg"}) {
        SCOPED_TRACE(name);
        ObservedJpeg jpeg;
        jpeg.LoadFromFile(ImageFixture(name));
        EXPECT_EQ(jpeg.Width(), 96);
        EXPECT_EQ(jpeg.Height(), 64);
        EXPECT_EQ(jpeg.decodes, 0);  // not before it is drawn
        PixelBuffer screen(96, 64);
        jpeg.Draw(screen, Whole(screen), Whole(screen));
        const PixelBuffer reference = DecodeReference(ReadFixture(name));
        EXPECT_EQ(screen.Pixels(), reference.Pixels());
    }
}

TEST(Jpeg, ConvertsCmykToTheSameColours) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(ImageFixture("photo-cmyk.jpg"));
    PixelBuffer screen(96, 64);
    jpeg.Draw(screen, Whole(screen), Whole(screen));
    EXPECT_GT(Psnr(screen, DecodeReference(ReadFixture("photo-444.jpg")), Whole(screen)), 30.0);
}

std::string JpegErrorMessage(int code) { return "JPEG エラー #" + IntToStr(code); }

TEST(Jpeg, DataNotBeginningAsAJpegStreamRaisesTheJpegError) {
    const struct {
        const char* name;
        std::string bytes;
        int code;
    } cases[] = {
        {"a BMP file", ReadFixture("bitmap-named.jpg"), JERR_NO_SOI},
        {"empty", "", JERR_NO_SOI},
        {"text", "hello, world", JERR_NO_SOI},
        {"only the start marker", "\xFF\xD8", JERR_NO_IMAGE},
        {"header cut short", ReadFixture("photo-420.jpg").substr(0, 200), JERR_SOF_NO_SOS},
    };
    for (const auto& c : cases) {
        TJPEGImage jpeg;
        try {
            jpeg.LoadFromBytes(c.bytes);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EJPEG& error) {
            EXPECT_EQ(error.Message(), JpegErrorMessage(c.code)) << c.name;
        }
    }
}

TEST(Jpeg, AMissingFileRaisesTheOpenErrorAndAFailedLoadKeepsThePicture) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(ImageFixture("photo-420.jpg"));
    const std::string path = ImageFixture("missing.jpg");
    try {
        jpeg.LoadFromFile(path);
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_EQ(error.Message(), "ファイル " + path + " は開けません");
    }
    EXPECT_THROW(jpeg.LoadFromFile(ImageFixture("rgb24.bmp")), EJPEG);
    EXPECT_EQ(jpeg.Width(), 96);
    PixelBuffer screen(96, 64);
    jpeg.Draw(screen, Whole(screen), Whole(screen));
    EXPECT_EQ(screen.Pixels(), DecodeReference(ReadFixture("photo-420.jpg")).Pixels());
}

TEST(Jpeg, ATruncatedFileLoadsAndDrawsThePartBeforeTheEnd) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(ImageFixture("truncated.jpg"));
    PixelBuffer screen(96, 64, kBackground);
    jpeg.Draw(screen, Whole(screen), Whole(screen));
    const PixelBuffer whole = DecodeReference(ReadFixture("photo-420.jpg"));
    EXPECT_GT(Psnr(screen, whole, Rect(0, 0, 96, 16)), 40.0);
    for (int x = 0; x < 96; ++x) EXPECT_EQ(screen.Pixel(x, 63), kBackground);
}

TEST(Jpeg, AHugeHeaderInASmallFileStopsWhereTheDataEnds) {
    // The second file was found by fuzzing: a stray restart marker in a picture
    // without restart intervals once let 8000 blank rows be decoded.
    for (const char* name : {"huge-header.jpg", "huge-header-stray-marker.jpg"}) {
        SCOPED_TRACE(name);
        ObservedJpeg jpeg;
        jpeg.LoadFromFile(ImageFixture(name));
        EXPECT_EQ(jpeg.Width(), 65000);
        EXPECT_EQ(jpeg.Height(), 65000);
        for (const TRect& destination : {Rect(0, 0, 1024, 1024), Rect(-32000, -32000, 33000, 33000)}) {
            PixelBuffer screen(1024, 768, kBackground);
            jpeg.Draw(screen, destination, Whole(screen));
            EXPECT_LT(jpeg.lastRows, 100);
        }
    }
}

TEST(Jpeg, DecodesOnlyTheRowsSeenAtTheSmallestScale) {
    ObservedJpeg jpeg;
    jpeg.LoadFromBytes(EncodeJpeg(PhotoLike(1200, 800), 90, 2));
    PixelBuffer screen(1024, 768);
    const struct {
        TRect destination, clip;
        int rows;
    } cases[] = {
        {Rect(0, -600, 1200, 200), Whole(screen), 200},  // natural size, the bottom 200 rows seen
        {Rect(0, 0, 300, 200), Whole(screen), 200},      // a quarter: decoded at 2/8
        {Rect(0, 0, 600, 400), Rect(0, 0, 300, 100), 100},
    };
    for (const auto& c : cases) {
        jpeg.Draw(screen, c.destination, c.clip);
        EXPECT_EQ(jpeg.lastRows, c.rows) << c.destination.Top << " " << c.destination.Height();
    }
}

// The scales with SIMD code in libjpeg-turbo (1/8, 2/8, 4/8, 8/8) are taken before
// 3/8, which is taken only where it gives exactly the drawn size.
TEST(Jpeg, DecodesAtAScaleWithSimdCodeUnlessThreeEighthsIsTheDrawnSize) {
    ObservedJpeg jpeg;
    jpeg.LoadFromBytes(EncodeJpeg(PhotoLike(1200, 800), 90, 2));
    const struct {
        int width, height, rows;
    } cases[] = {
        {150, 100, 100},                   // 1/8
        {151, 100, 200},                   // 2/8
        {450, 300, 300},                   // 3/8, exactly the drawn size
        {400, 267, 400},                   // 3/8 would be larger: 4/8
        {451, 300, 400}, {601, 400, 800},  // more than half: full size
    };
    for (const auto& c : cases) {
        PixelBuffer screen(c.width, c.height);
        jpeg.Draw(screen, Whole(screen), Whole(screen));
        EXPECT_EQ(jpeg.lastRows, c.rows) << c.width << "x" << c.height;
    }
}

TEST(Jpeg, ARepaintOfTheSameAreaDoesNotDecodeAgain) {
    ObservedJpeg jpeg;
    jpeg.LoadFromFile(ImageFixture("photo-444.jpg"));
    PixelBuffer screen(200, 100);
    jpeg.Draw(screen, Rect(10, 10, 58, 42), Whole(screen));
    const PixelBuffer first = screen;
    screen = PixelBuffer(200, 100);
    jpeg.Draw(screen, Rect(10, 10, 58, 42), Whole(screen));
    EXPECT_EQ(jpeg.decodes, 1);
    EXPECT_EQ(screen.Pixels(), first.Pixels());
    jpeg.Draw(screen, Rect(10, 10, 106, 74), Whole(screen));
    EXPECT_EQ(jpeg.decodes, 2);
}

// The drawn picture against the full-size best-quality decode scaled by the same
// resampler, in the area seen.
void ExpectCloseToReference(const std::string& data, const TRect& destination, const PixelBuffer& screenSize,
                            const TRect& clip) {
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(data);
    PixelBuffer drawn(screenSize.Width(), screenSize.Height(), kBackground);
    jpeg.Draw(drawn, destination, clip);
    TBitmap full(DecodeReference(data));
    PixelBuffer expected(screenSize.Width(), screenSize.Height(), kBackground);
    full.Draw(expected, destination, clip);
    EXPECT_GE(Psnr(drawn, expected, Whole(drawn)), 40.0)
        << destination.Left << "," << destination.Top << " " << destination.Width() << "x" << destination.Height();
}

TEST(Jpeg, ScaledAndCroppedDecodesMatchTheFullDecodeScaled) {
    const PixelBuffer photo = PhotoLike(1200, 800);
    for (int subsampling : {2, 1}) {
        SCOPED_TRACE(subsampling == 2 ? "4:2:0" : "4:4:4");
        const std::string data = EncodeJpeg(photo, 92, subsampling);
        const PixelBuffer screen(1024, 768);
        const TRect all = Whole(screen);
        // Reduced: by the size modes in a 1024 x 768 window and small previews.
        ExpectCloseToReference(data, Rect(0, 43, 1024, 725), screen, all);
        ExpectCloseToReference(data, Rect(0, 0, 1024, 768), screen, all);
        ExpectCloseToReference(data, Rect(0, 0, 600, 400), screen, all);
        ExpectCloseToReference(data, Rect(5, 7, 455, 307), screen, all);
        ExpectCloseToReference(data, Rect(0, 0, 152, 101), screen, all);
        ExpectCloseToReference(data, Rect(0, 0, 100, 400), screen, all);
        // Natural size, centred in a smaller window: only the middle is decoded.
        ExpectCloseToReference(data, Rect(-88, -16, 1112, 784), screen, all);
        // Reduced, partly clipped.
        ExpectCloseToReference(data, Rect(0, 0, 600, 400), screen, Rect(350, 250, 500, 330));
        // Enlarged, and enlarged beyond the window.
        ExpectCloseToReference(data, Rect(-300, -200, 1700, 1133), screen, all);
    }
    const std::string progressive = EncodeJpeg(photo, 90, 2, true);
    ExpectCloseToReference(progressive, Rect(0, 43, 1024, 725), PixelBuffer(1024, 768), Rect(0, 0, 1024, 768));
}

// Every colour at random: the colour differences of its JPEG reach far outside what
// a pixel can show, so that the conversion clamps.
PixelBuffer Noise(int width, int height) {
    PixelBuffer pixels(width, height);
    uint32_t state = 2024;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            pixels.Row(y)[x] = state >> 8;
        }
    }
    return pixels;
}

// Large 4:4:4 pictures drawn reduced are turned into colours on the drawing's second
// thread; the colours are exactly libjpeg's own all the same.
TEST(Jpeg, ColoursAreLibjpegsOwnWhicheverThreadConvertsThem) {
    const PixelBuffer noise = Noise(1024, 768);
    const struct {
        const char* name;
        std::string data;
    } cases[] = {
        {"4:4:4", EncodeJpeg(noise, 95, 1)},
        {"4:4:4 progressive", EncodeJpeg(noise, 95, 1, true)},
        {"4:4:4 with part of a block in each row", EncodeJpeg(Noise(1021, 770), 95, 1)},
        {"4:2:0", EncodeJpeg(noise, 95, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(c.data);
        PixelBuffer drawn(1000, 750, kBackground);
        jpeg.Draw(drawn, Whole(drawn), Whole(drawn));
        PixelBuffer expected(1000, 750, kBackground);
        TBitmap(DecodeReference(c.data)).Draw(expected, Whole(expected), Whole(expected));
        EXPECT_EQ(drawn.Pixels(), expected.Pixels());
    }
}

// Planes stop where the data ends, as rows do: the part before is drawn, the rest
// is left alone.
TEST(Jpeg, ATruncatedPictureDecodedAsPlanesDrawsThePartBeforeTheEnd) {
    const std::string whole = EncodeJpeg(Noise(1024, 768), 95, 1);
    PixelBuffer expected(1000, 750, kBackground);
    TJPEGImage complete;
    complete.LoadFromBytes(whole);
    complete.Draw(expected, Whole(expected), Whole(expected));
    TJPEGImage truncated;
    truncated.LoadFromBytes(whole.substr(0, whole.size() / 2));
    PixelBuffer drawn(1000, 750, kBackground);
    truncated.Draw(drawn, Whole(drawn), Whole(drawn));
    for (int y = 0; y < 300; ++y) ASSERT_EQ(drawn.Pixel(500, y), expected.Pixel(500, y)) << y;
    for (int x = 0; x < 1000; ++x) ASSERT_EQ(drawn.Pixel(x, 749), kBackground) << x;
}

// A picture with a colour profile drawn at exactly 3/8 of its size: the second
// thread's planes come 3 rows at a time, which the batches of rows do not always
// have room for, and the profile's conversion follows on the colours. The same
// picture drawn through a sink that takes no planes is the expectation.
TEST(Jpeg, PlanesInGroupsThatStraddleBatchesDrawAsRows) {
    const std::string tagged = photo_metadata::EncodeJpeg(
        Noise(2400, 1600),
        photo_metadata::ProfileSegments(photo_metadata::SaveProfile(photo_metadata::DisplayP3()), 1));
    PixelBuffer drawn(900, 600, kBackground);
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(tagged);
    ASSERT_NE(jpeg.ColourTransform(), nullptr);
    jpeg.Draw(drawn, Whole(drawn), Whole(drawn));
    PixelBuffer expected(900, 600, kBackground);
    ObservedJpeg rowsOnly;
    rowsOnly.LoadFromBytes(tagged);
    rowsOnly.Draw(expected, Whole(expected), Whole(expected));
    EXPECT_EQ(rowsOnly.lastRows, 600);
    EXPECT_EQ(drawn.Pixels(), expected.Pixels());
}

TEST(Jpeg, HoldsAnAssignedBitmapAndDrawsItsPixels) {
    TBitmap bitmap;
    bitmap.LoadFromFile(ImageFixture("pal8.bmp"));
    TJPEGImage jpeg;
    jpeg.LoadFromFile(ImageFixture("photo-420.jpg"));
    jpeg.Assign(bitmap);
    EXPECT_EQ(jpeg.Width(), 13);
    EXPECT_EQ(jpeg.Height(), 5);
    const std::unique_ptr<TGraphic> shown = jpeg.Clone();
    jpeg.LoadFromFile(ImageFixture("photo-444.jpg"));  // a later load leaves the copy alone
    bitmap.LoadFromFile(ImageFixture("pal1.bmp"));
    EXPECT_EQ(shown->Width(), 13);
    PixelBuffer screen(13, 5);
    shown->Draw(screen, Whole(screen), Whole(screen));
    TBitmap original;
    original.LoadFromFile(ImageFixture("pal8.bmp"));
    EXPECT_EQ(screen.Pixels(), original.ToPixels().Pixels());
    EXPECT_EQ(jpeg.Width(), 96);
}

TEST(Jpeg, ClonesShareTheDataAndDrawTheSame) {
    TJPEGImage jpeg;
    jpeg.LoadFromFile(ImageFixture("photo-420.jpg"));
    const std::unique_ptr<TGraphic> copy = jpeg.Clone();
    jpeg.LoadFromFile(ImageFixture("photo-gray.jpg"));
    PixelBuffer screen(96, 64);
    copy->Draw(screen, Whole(screen), Whole(screen));
    EXPECT_EQ(screen.Pixels(), DecodeReference(ReadFixture("photo-420.jpg")).Pixels());
}

TEST(Jpeg, AnEmptyImageDrawsNothing) {
    TJPEGImage jpeg;
    EXPECT_TRUE(jpeg.Empty());
    PixelBuffer screen(8, 8, kBackground);
    jpeg.Draw(screen, Rect(0, 0, 8, 8), Rect(0, 0, 8, 8));
    for (uint32_t pixel : screen.Pixels()) EXPECT_EQ(pixel, kBackground);
}

}  // namespace
