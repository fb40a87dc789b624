// Photos as phones store them: the EXIF orientation and the ICC profile read from a
// JPEG, the picture turned and converted when drawn, and metadata that cannot be
// used passed over.
#include "show/Placement.h"
#include "vcl/ColourProfile.h"
#include "vcl/Exif.h"
#include "vcl/Jpeg.h"

#include "tests/unit/PhotoMetadataSupport.h"
#include "tests/unit/PictureSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using photo_metadata::DisplayP3;
using photo_metadata::EncodeJpeg;
using photo_metadata::ExifSegment;
using photo_metadata::IccChunks;
using photo_metadata::ProfileSegments;
using photo_metadata::SaveProfile;
using picture_support::DecodeReference;
using picture_support::Pixel;

TRect Whole(const PixelBuffer& pixels) { return Rect(0, 0, pixels.Width(), pixels.Height()); }

std::optional<Orientation> OrientationOf(const std::string& bytes) {
    return ExifOrientation(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string Patched(std::string bytes, size_t offset, const std::string& with) {
    return bytes.replace(offset, with.size(), with);
}

// Offsets in ExifSegment's little-endian payload: "Exif\0\0" (6), the TIFF header
// (8), IFD0's entry count, the width entry, the orientation entry, the next link.
constexpr size_t kIfdOffset = 10, kEntryCount = 14, kOrientationType = 30, kOrientationCount = 32,
                 kOrientationValue = 36, kNextIfd = 40;

TEST(ExifOrientation, ReadsEveryValueInBothByteOrdersWithOrWithoutThePrefix) {
    for (int value = 1; value <= 8; ++value) {
        for (const bool bigEndian : {false, true}) {
            const std::string segment = ExifSegment(value, bigEndian);
            EXPECT_EQ(OrientationOf(segment), static_cast<Orientation>(value)) << value << " " << bigEndian;
            EXPECT_EQ(OrientationOf(segment.substr(6)), static_cast<Orientation>(value)) << value << " bare TIFF";
        }
    }
}

TEST(ExifOrientation, DamagedDataGivesNone) {
    const std::string good = ExifSegment(6);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"only the prefix", good.substr(0, 6)},
        {"no byte order", Patched(good, 6, "IM")},
        {"not TIFF", Patched(good, 8, std::string("\x2B\0", 2))},
        {"IFD0 outside the data", Patched(good, kIfdOffset, std::string("\xF0\xFF\xFF\xFF", 4))},
        {"IFD0 at the last byte", Patched(good, kIfdOffset, std::string("\x25\0\0\0", 4))},
        {"entry count past the end, no tag before it", Patched(Patched(good, kEntryCount, "\xFF\xFF"), 28, "\x13\x01")},
        {"cut inside the orientation entry", good.substr(0, kOrientationValue + 1)},
        {"value 0", Patched(good, kOrientationValue, std::string("\0\0", 2))},
        {"value 9", Patched(good, kOrientationValue, std::string("\x09\0", 2))},
        {"value 0x0106 (big-endian 6 read little-endian)", Patched(good, kOrientationValue, std::string("\0\x06", 2))},
        {"type LONG", Patched(good, kOrientationType, std::string("\x04\0", 2))},
        {"type ASCII", Patched(good, kOrientationType, std::string("\x02\0", 2))},
        {"count 2", Patched(good, kOrientationCount, std::string("\x02\0\0\0", 4))},
        {"count 0", Patched(good, kOrientationCount, std::string("\0\0\0\0", 4))},
        {"absurd count", Patched(good, kOrientationCount, std::string("\xFF\xFF\xFF\xFF", 4))},
        {"no orientation tag, IFD0 linked to itself",
         Patched(Patched(good, 28, "\x13\x01"), kNextIfd, std::string("\x08\0\0\0", 4))},
    };
    for (const auto& c : cases) EXPECT_EQ(OrientationOf(c.bytes), std::nullopt) << c.what;
    EXPECT_EQ(ExifOrientation(nullptr, 10), std::nullopt);
    // Only the tag of IFD0 counts, linked directories are not read: here the tag
    // follows an absurd entry count and is still found.
    EXPECT_EQ(OrientationOf(Patched(good, kEntryCount, "\xFF\xFF")), Orientation::Rotate90);
}

TEST(IccProfile, ChunksAreJoinedByTheirNumbersAndBadSetsGiveNone) {
    const std::string profile = "0123456789abcdefghij";
    const std::vector<std::string> three = IccChunks(profile, 3);
    const std::string other = "XMP data, not a profile";
    const struct {
        const char* what;
        std::vector<std::string> payloads;
        std::string expected;
    } cases[] = {
        {"in order", three, profile},
        {"out of order, other segments between", {three[2], other, three[0], three[1]}, profile},
        {"one chunk", IccChunks(profile, 1), profile},
        {"none", {other}, ""},
        {"a chunk missing", {three[0], three[2]}, ""},
        {"a chunk twice", {three[0], three[1], three[1], three[2]}, ""},
        {"counts disagree", {three[0], three[1], IccChunks(profile, 4)[2]}, ""},
        {"number 0", {std::string("ICC_PROFILE\0\0\1x", 15)}, ""},
        {"number past the count", {std::string("ICC_PROFILE\0\2\1x", 15)}, ""},
        {"count 0", {std::string("ICC_PROFILE\0\1\0x", 15)}, ""},
        {"header cut short", {std::string("ICC_PROFILE\0\1", 13)}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(AssembleIccProfile(c.payloads), c.expected) << c.what;
}

// An asymmetric picture: every pixel's colour tells where it is, so a turn or a
// mirror shows in every pixel.
PixelBuffer Asymmetric(int width, int height) {
    PixelBuffer pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.Row(y)[x] = Pixel(x * 255 / (width - 1), y * 255 / (height - 1), 60);
    return pixels;
}

// Where the EXIF values take the shown pixel (x, y) from, in a picture stored as
// width x height: their definitions, written out one by one.
TPoint StoredPixel(int orientation, int x, int y, int width, int height) {
    switch (orientation) {
        case 2:
            return {width - 1 - x, y};
        case 3:
            return {width - 1 - x, height - 1 - y};
        case 4:
            return {x, height - 1 - y};
        case 5:
            return {y, x};
        case 6:
            return {y, height - 1 - x};
        case 7:
            return {width - 1 - y, height - 1 - x};
        case 8:
            return {width - 1 - y, x};
        default:
            return {x, y};
    }
}

PixelBuffer Turned(const PixelBuffer& stored, int orientation) {
    const bool swap = orientation >= 5;
    PixelBuffer shown(swap ? stored.Height() : stored.Width(), swap ? stored.Width() : stored.Height());
    for (int y = 0; y < shown.Height(); ++y)
        for (int x = 0; x < shown.Width(); ++x) {
            const TPoint from = StoredPixel(orientation, x, y, stored.Width(), stored.Height());
            shown.Row(y)[x] = stored.Pixel(from.X, from.Y);
        }
    return shown;
}

std::string TaggedJpeg(const PixelBuffer& pixels, int orientation, bool bigEndian = false) {
    return EncodeJpeg(pixels, {{JPEG_APP0 + 1, ExifSegment(orientation, bigEndian)}});
}

TEST(JpegOrientation, EachValueTurnsTheDrawnPictureAsDefined) {
    const PixelBuffer stored = Asymmetric(48, 32);
    const PixelBuffer reference = DecodeReference(EncodeJpeg(stored, {}));
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(TaggedJpeg(stored, orientation, orientation % 2 == 0));
        const PixelBuffer expected = Turned(reference, orientation);
        ASSERT_EQ(jpeg.Width(), expected.Width());
        ASSERT_EQ(jpeg.Height(), expected.Height());
        PixelBuffer screen(expected.Width(), expected.Height());
        jpeg.Draw(screen, Whole(screen), Whole(screen));
        EXPECT_EQ(screen.Pixels(), expected.Pixels());
    }
}

// Scaled down, the turn is made on the scaled rows: the same pixels as the
// untagged picture drawn at the stored size and turned afterwards. Drawn into part
// of the screen, only that part is written.
TEST(JpegOrientation, ScaledAndClippedDrawsTurnTheScaledPicture) {
    const PixelBuffer stored = Asymmetric(96, 64);
    TJPEGImage plain;
    plain.LoadFromBytes(EncodeJpeg(stored, {}));
    for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        TJPEGImage tagged;
        tagged.LoadFromBytes(TaggedJpeg(stored, orientation));
        const bool swap = orientation >= 5;
        PixelBuffer plainScreen(37, 23);
        plain.Draw(plainScreen, Whole(plainScreen), Whole(plainScreen));
        const PixelBuffer expected = Turned(plainScreen, orientation);
        PixelBuffer screen(swap ? 23 : 37, swap ? 37 : 23);
        tagged.Draw(screen, Whole(screen), Whole(screen));
        EXPECT_EQ(screen.Pixels(), expected.Pixels());

        const TRect clip = Rect(3, 5, 15, 20);
        PixelBuffer clipped(screen.Width(), screen.Height(), 0x123456);
        TJPEGImage again(tagged);
        again.Draw(clipped, Whole(clipped), clip);
        for (int y = 0; y < screen.Height(); ++y)
            for (int x = 0; x < screen.Width(); ++x) {
                const bool inside = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
                ASSERT_EQ(clipped.Pixel(x, y), inside ? screen.Pixel(x, y) : 0x123456u) << x << "," << y;
            }
    }
}

TEST(JpegOrientation, OffItDrawsTheStoredPixelsAtTheStoredSize) {
    const PixelBuffer stored = Asymmetric(48, 32);
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(TaggedJpeg(stored, 6));
    PixelBuffer turned(32, 48);
    jpeg.Draw(turned, Whole(turned), Whole(turned));
    jpeg.SetApplyOrientation(false);
    const TJPEGImage copy(jpeg);
    for (const TJPEGImage* picture : {static_cast<const TJPEGImage*>(&jpeg), &copy}) {
        EXPECT_EQ(picture->Width(), 48);
        EXPECT_EQ(picture->Height(), 32);
        EXPECT_EQ(picture->PictureOrientation(), Orientation::Normal);
    }
    PixelBuffer screen(48, 32);
    jpeg.Draw(screen, Whole(screen), Whole(screen));
    EXPECT_EQ(screen.Pixels(), DecodeReference(EncodeJpeg(stored, {})).Pixels());
}

TEST(JpegOrientation, OnlyTheFirstExifSegmentCountsAndOtherApp1SegmentsArePassedOver) {
    const PixelBuffer stored = Asymmetric(16, 8);
    const std::string xmp = "http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>";
    const struct {
        const char* what;
        std::vector<std::pair<int, std::string>> segments;
        int width;
    } cases[] = {
        {"XMP then EXIF", {{JPEG_APP0 + 1, xmp}, {JPEG_APP0 + 1, ExifSegment(8)}}, 8},
        {"two EXIF segments", {{JPEG_APP0 + 1, ExifSegment(1)}, {JPEG_APP0 + 1, ExifSegment(6)}}, 16},
        {"a damaged EXIF segment", {{JPEG_APP0 + 1, ExifSegment(6).substr(0, 20)}}, 16},
        {"an empty APP1 segment", {{JPEG_APP0 + 1, ""}}, 16},
    };
    for (const auto& c : cases) {
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(EncodeJpeg(stored, c.segments));
        EXPECT_EQ(jpeg.Width(), c.width) << c.what;
    }
}

// A photo of 4:3 stored landscape and tagged 6 is a 3:4 portrait picture in every
// size mode (as a 4000 x 3000 photo: 576 x 768 at 224 in mode 2 on 1024 x 768).
TEST(JpegOrientation, AnOrientedPictureIsPlacedAsShown) {
    const struct {
        int mode;
        int left, top, width, height;
    } cases[] = {
        {smNaturalSize, 0, 0, 1024, 768},
        {smFillWindow, 0, 0, 1024, 768},
        {smKeepAspect, 224, 0, 576, 768},
    };
    TJPEGImage jpeg;
    jpeg.LoadFromBytes(TaggedJpeg(Asymmetric(40, 30), 6));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        TImage image;
        image.SetCenter(true);
        image.SetParentClientSize(1024, 768);
        image.Picture().Assign(jpeg);
        EXPECT_EQ(image.Picture().Width(), 30);
        EXPECT_EQ(image.Picture().Height(), 40);
        LayoutPicture(image, c.mode);
        EXPECT_EQ(image.BoundsRect(), Rect(c.left, c.top, c.left + c.width, c.top + c.height));
        // The picture itself is drawn upright where the control stands: centred
        // 30 x 40 in natural size, its top left pixel that of the stored left column.
        image.Prepare();
        PixelBuffer screen(1024, 768, 0);
        image.Paint(screen, Whole(screen));
        const int left = c.mode == smNaturalSize ? (1024 - 30) / 2 : c.left;
        const int top = c.mode == smNaturalSize ? (768 - 40) / 2 : c.top;
        const int right = c.mode == smNaturalSize ? left + 30 : c.left + c.width;
        const int bottom = c.mode == smNaturalSize ? top + 40 : c.top + c.height;
        EXPECT_EQ(screen.Pixel(left - 1 < 0 ? 0 : left - 1, top), left > 0 ? 0u : screen.Pixel(0, top));
        // Stored bottom-left (red 0, green 255) is shown top left, stored top-left
        // (red 0, green 0) top right.
        EXPECT_GT(screen.Pixel(left, top) >> 8 & 0xFF, 200u);
        EXPECT_LT(screen.Pixel(left, top) >> 16 & 0xFF, 40u);
        EXPECT_LT(screen.Pixel(right - 1, top) >> 8 & 0xFF, 40u);
        EXPECT_LT(screen.Pixel(right - 1, top) >> 16 & 0xFF, 40u);
        // Stored top-right (red 255, green 0) is shown bottom right.
        EXPECT_GT(screen.Pixel(right - 1, bottom - 1) >> 16 & 0xFF, 200u);
    }
}

// A known colour of a Display P3 picture drawn through Little CMS's own conversion
// of the decoded pixels to sRGB, with the profile in three APP2 chunks.
TEST(JpegColour, ADisplayP3PictureIsConvertedToSrgb) {
    PixelBuffer stored(24, 16, Pixel(230, 40, 30));  // a red outside sRGB
    for (int y = 8; y < 16; ++y)
        for (int x = 0; x < 24; ++x) stored.Row(y)[x] = Pixel(x * 10, 200 - x * 5, 100);
    const std::string profile = SaveProfile(DisplayP3());
    const std::string tagged = EncodeJpeg(stored, ProfileSegments(profile, 3));
    const PixelBuffer decoded = DecodeReference(EncodeJpeg(stored, {}));

    cmsHPROFILE p3 = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(p3, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(transform, nullptr);
    PixelBuffer expected(decoded.Width(), decoded.Height());
    for (int y = 0; y < decoded.Height(); ++y)
        for (int x = 0; x < decoded.Width(); ++x) {
            const uint32_t pixel = decoded.Pixel(x, y);
            const uint8_t in[3] = {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                                   static_cast<uint8_t>(pixel)};
            uint8_t out[3];
            cmsDoTransform(transform, in, out, 1);
            expected.Row(y)[x] = Pixel(out[0], out[1], out[2]);
        }
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3);

    TJPEGImage jpeg;
    jpeg.LoadFromBytes(tagged);
    ASSERT_NE(jpeg.ColourTransform(), nullptr);
    PixelBuffer screen(24, 16);
    jpeg.Draw(screen, Whole(screen), Whole(screen));
    EXPECT_EQ(screen.Pixels(), expected.Pixels());
    // P3's red is more saturated than sRGB's: more red, less green in sRGB.
    EXPECT_GT(screen.Pixel(4, 4) >> 16, (decoded.Pixel(4, 4) >> 16) + 10);
    EXPECT_LT(screen.Pixel(4, 4) >> 8 & 0xFF, decoded.Pixel(4, 4) >> 8 & 0xFF);
    // Copies share the conversion made at loading.
    const TJPEGImage copy(jpeg);
    EXPECT_EQ(copy.ColourTransform(), jpeg.ColourTransform());
}

// Pictures whose profile is sRGB, unusable or missing draw the same bytes as the
// picture without one; so does each orientation's untagged twin drawn turned.
TEST(JpegColour, WithoutAUsableProfileThePictureDrawsAsWithoutOne) {
    const PixelBuffer stored = picture_support::PhotoLike(40, 24);
    const std::string untagged = EncodeJpeg(stored, {});
    const std::string p3 = SaveProfile(DisplayP3());
    auto with = [&](std::vector<std::string> payloads) {
        std::vector<std::pair<int, std::string>> segments;
        for (std::string& payload : payloads) segments.emplace_back(JPEG_APP0 + 2, std::move(payload));
        return EncodeJpeg(stored, segments);
    };
    const std::vector<std::string> p3Chunks = IccChunks(p3, 3);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"sRGB profile", with(IccChunks(SaveProfile(cmsCreate_sRGBProfile()), 2))},
        {"gray profile",
         with(IccChunks(SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), cmsBuildGamma(nullptr, 2.2))), 1))},
        {"Lab profile", with(IccChunks(SaveProfile(cmsCreateLab4Profile(nullptr)), 1))},
        {"not a profile", with(IccChunks(std::string(300, 'x'), 1))},
        {"P3 cut short", with(IccChunks(p3.substr(0, p3.size() / 2), 1))},
        {"P3 with a chunk missing", with({p3Chunks[0], p3Chunks[2]})},
        {"P3 with a chunk twice", with({p3Chunks[0], p3Chunks[1], p3Chunks[1], p3Chunks[2]})},
        {"an APP2 segment of another kind", with({"FPXR data"})},
    };
    TJPEGImage plain;
    plain.LoadFromBytes(untagged);
    PixelBuffer expected(40, 24, 0x010203);
    plain.Draw(expected, Whole(expected), Whole(expected));
    EXPECT_EQ(expected.Pixels(), DecodeReference(untagged).Pixels());
    for (const auto& c : cases) {
        TJPEGImage jpeg;
        jpeg.LoadFromBytes(c.bytes);
        EXPECT_EQ(jpeg.ColourTransform(), nullptr) << c.what;
        PixelBuffer screen(40, 24, 0x010203);
        jpeg.Draw(screen, Whole(screen), Whole(screen));
        EXPECT_EQ(screen.Pixels(), expected.Pixels()) << c.what;
    }
}

// A CMYK output profile of the simplest kind: a 2-point grid from the inks to Lab.
std::string CmykProfile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);  // a lut16 table: a grid alone is enough
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 2, 4, 3, nullptr);
    // Each corner: lightness falls with each ink, the inks tint a and b.
    cmsStageSampleCLut16bit(
        grid,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
            const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
            cmsCIELab lab{std::max(0.0, 95 - 30 * c - 35 * m - 10 * y - 80 * k), -40 * c + 60 * m, -50 * c + 70 * y};
            cmsFloat2LabEncoded(out, &lab);
            return TRUE;
        },
        nullptr, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, grid);
    cmsWriteTag(profile, cmsSigAToB0Tag, pipeline);
    cmsPipelineFree(pipeline);
    cmsCIEXYZ white = *cmsD50_XYZ();
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, &white);
    return SaveProfile(profile);
}

// The fixture's CMYK photo with a profile: its inks through the profile, as Little
// CMS converts them; without one, the plain conversion as before.
TEST(JpegColour, ACmykPictureIsConvertedThroughItsProfile) {
    const std::string plain = picture_support::ReadFixture("photo-cmyk.jpg");
    const std::string profile = CmykProfile();
    std::string segment = "\xFF\xE2";
    const std::string chunk = IccChunks(profile, 1)[0];
    segment += static_cast<char>((chunk.size() + 2) >> 8);
    segment += static_cast<char>((chunk.size() + 2) & 0xFF);
    const std::string tagged = plain.substr(0, 2) + segment + chunk + plain.substr(2);

    // The inks as stored, through Little CMS.
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(plain.data()), static_cast<unsigned long>(plain.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_CMYK;
    info.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&info);
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(cmyk, info.saw_Adobe_marker ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb,
                                                 TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(transform, nullptr);
    PixelBuffer expected(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    std::vector<unsigned char> row(static_cast<size_t>(info.output_width) * 4), rgb(row.size());
    while (info.output_scanline < info.output_height) {
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
        cmsDoTransform(transform, row.data(), rgb.data(), info.output_width);
        for (int x = 0; x < expected.Width(); ++x)
            expected.Row(y)[x] = Pixel(rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(cmyk);

    TJPEGImage jpeg;
    jpeg.LoadFromBytes(tagged);
    ASSERT_NE(jpeg.ColourTransform(), nullptr);
    PixelBuffer screen(expected.Width(), expected.Height());
    jpeg.Draw(screen, Whole(screen), Whole(screen));
    EXPECT_EQ(screen.Pixels(), expected.Pixels());

    TJPEGImage untagged;
    untagged.LoadFromBytes(plain);
    PixelBuffer before(expected.Width(), expected.Height());
    untagged.Draw(before, Whole(before), Whole(before));
    EXPECT_NE(before.Pixels(), screen.Pixels());
}

}  // namespace
