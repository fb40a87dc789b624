// Photos as phones store them: the EXIF orientation and the ICC profile read from a
// JPEG, PNG or WebP file, the picture turned and converted when drawn, and metadata
// that cannot be used passed over.
#include "picture/ColourProfile.h"
#include "picture/Exif.h"
#include "picture/Jpeg.h"
#include "picture/Png.h"
#include "picture/WebP.h"
#include "show/Placement.h"

#include "tests/unit/PhotoMetadataSupport.h"
#include "tests/unit/PictureFormats.h"
#include "tests/unit/PictureSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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
    case 2: return {width - 1 - x, y};
    case 3: return {width - 1 - x, height - 1 - y};
    case 4: return {x, height - 1 - y};
    case 5: return {y, x};
    case 6: return {y, height - 1 - x};
    case 7: return {width - 1 - y, height - 1 - x};
    case 8: return {width - 1 - y, x};
    default: return {x, y};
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

// ---- PNG and WebP: their eXIf / EXIF and iCCP / ICCP chunks through the same steps.

enum class Kind { Png, WebP };

const char* NameOf(Kind kind) { return kind == Kind::Png ? "PNG" : "WebP"; }

picture_formats::Rgba RgbaOf(const PixelBuffer& pixels) {
    picture_formats::Rgba picture{pixels.Width(), pixels.Height(),
                                  std::vector<uint8_t>(static_cast<size_t>(pixels.Width()) * pixels.Height() * 4)};
    for (int y = 0; y < pixels.Height(); ++y)
        for (int x = 0; x < pixels.Width(); ++x) {
            const uint32_t pixel = pixels.Pixel(x, y);
            uint8_t* p = picture.At(x, y);
            p[0] = static_cast<uint8_t>(pixel >> 16);
            p[1] = static_cast<uint8_t>(pixel >> 8);
            p[2] = static_cast<uint8_t>(pixel);
            p[3] = 255;
        }
    return picture;
}

// A lossless file of the picture with the chunks that are not empty: the pixels
// come back exactly, so what the metadata does shows alone.
std::string Encoded(Kind kind, const picture_formats::Rgba& picture, bool alpha, const std::string& exif,
                    const std::string& iccProfile, double gamma = 0) {
    if (kind == Kind::WebP)
        return picture_formats::WebPWithChunks(picture_formats::EncodeWebP(picture, true, alpha), exif, iccProfile);
    picture_formats::PngForm form{alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, 8};
    form.gamma = gamma;
    form.exif = exif;
    form.iccProfile = iccProfile;
    return picture_formats::EncodePng(picture, form);
}

std::unique_ptr<TFileGraphic> Loaded(Kind kind, const std::string& bytes) {
    std::unique_ptr<TFileGraphic> picture;
    if (kind == Kind::Png)
        picture = std::make_unique<TPngImage>();
    else
        picture = std::make_unique<TWebPImage>();
    picture->LoadFromBytes(bytes);
    return picture;
}

PixelBuffer Drawn(TGraphic& picture, int width, int height, uint32_t background = 0) {
    PixelBuffer screen(width, height, background);
    picture.Draw(screen, Whole(screen), Whole(screen));
    return screen;
}

std::string BareTiff(int orientation, bool bigEndian) { return ExifSegment(orientation, bigEndian).substr(6); }

// Each kind's chunk as files carry it (bare TIFF data; WebP writers may keep the
// "Exif" prefix, which libpng refuses in eXIf), mirrors included; drawn at the natural size, reduced, and
// through the slideshow's holder with the orientation on and off.
TEST(PngAndWebPOrientation, TheRecordedOrientationTurnsThePictureAsAJpegsDoes) {
    const PixelBuffer stored = Asymmetric(48, 32);
    const picture_formats::Rgba rgba = RgbaOf(stored);
    const struct {
        Kind kind;
        int orientation;
        std::string exif;
    } cases[] = {
        {Kind::Png, 6, BareTiff(6, false)},  {Kind::Png, 2, BareTiff(2, true)},      {Kind::Png, 7, BareTiff(7, false)},
        {Kind::Png, 3, BareTiff(3, true)},   {Kind::WebP, 8, ExifSegment(8, false)}, {Kind::WebP, 5, BareTiff(5, true)},
        {Kind::WebP, 4, BareTiff(4, false)}, {Kind::WebP, 6, BareTiff(6, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.kind)) + " " + std::to_string(c.orientation));
        const auto plain = Loaded(c.kind, Encoded(c.kind, rgba, false, "", ""));
        const auto tagged = Loaded(c.kind, Encoded(c.kind, rgba, false, c.exif, ""));
        const PixelBuffer expected = Turned(stored, c.orientation);
        EXPECT_EQ(tagged->PictureOrientation(), static_cast<Orientation>(c.orientation));
        ASSERT_EQ(tagged->Width(), expected.Width());
        ASSERT_EQ(tagged->Height(), expected.Height());
        EXPECT_EQ(Drawn(*tagged, expected.Width(), expected.Height()).Pixels(), expected.Pixels());

        const bool swap = c.orientation >= 5;
        const PixelBuffer reduced = Turned(Drawn(*plain, 37, 23), c.orientation);
        EXPECT_EQ(Drawn(*tagged, swap ? 23 : 37, swap ? 37 : 23).Pixels(), reduced.Pixels());

        TJPEGImage holder;
        holder.Assign(*tagged);
        EXPECT_EQ(holder.Width(), expected.Width());
        EXPECT_EQ(Drawn(holder, expected.Width(), expected.Height()).Pixels(), expected.Pixels());
        holder.SetApplyOrientation(false);
        EXPECT_EQ(holder.Width(), 48);
        EXPECT_EQ(holder.Height(), 32);
        EXPECT_EQ(Drawn(holder, 48, 32).Pixels(), stored.Pixels());
    }
}

// The pixels converted from the profile by Little CMS itself (straight colours,
// alpha kept), over the background and turned as a screen shows them.
PixelBuffer ConvertedByLittleCms(const picture_formats::Rgba& picture, const std::string& profile, int orientation,
                                 uint32_t background) {
    cmsHPROFILE from = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(from, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    picture_formats::Rgba converted = picture;
    cmsDoTransform(transform, picture.bytes.data(), converted.bytes.data(),
                   static_cast<cmsUInt32Number>(picture.width * picture.height));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(from);
    return Turned(picture_formats::OverBackground(converted, background), orientation);
}

// An RGB profile of a table rather than primaries and curves (as scanners and
// printers' profiles are): a 9-point grid from the colours to Lab.
std::string RgbTableProfile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigRgbData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 9, 3, 3, nullptr);
    cmsStageSampleCLut16bit(
        grid,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
            const double r = in[0] / 65535.0, g = in[1] / 65535.0, b = in[2] / 65535.0;
            cmsCIELab lab{100 * (0.3 * r + 0.6 * g + 0.1 * b), 90 * (r - g), 70 * (g - b) + 20 * r};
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

// Opaque pictures give Little CMS's bytes, through the tables of a Display P3
// profile or Little CMS itself for a profile of a table. Translucent ones are
// converted from premultiplied rows, whose colours are a level off before the
// conversion, which can make a few levels where it is steep. A PNG's gamma is not
// applied on top of its profile.
TEST(PngAndWebPColour, AWideGamutPictureIsConvertedAsLittleCmsDoes) {
    constexpr uint32_t kBackground = 0x204060;
    PixelBuffer stored = picture_support::PhotoLike(40, 24);
    for (int x = 0; x < 40; ++x) stored.Row(0)[x] = Pixel(230, 40, 30);  // a red outside sRGB
    const picture_formats::Rgba opaque = RgbaOf(stored);
    const picture_formats::Rgba translucent = picture_formats::Gradients(40, 24, true);
    const std::string p3 = SaveProfile(DisplayP3());
    const std::string table = RgbTableProfile();
    // Its colorants are sRGB's, its tone curves are not: no sRGB profile.
    const std::string gamma18 = SaveProfile(photo_metadata::SrgbPrimariesWithGamma(1.8));
    const struct {
        Kind kind;
        const std::string& profile;
        bool alpha;
        int orientation;
        double gamma;
        int tolerance;
    } cases[] = {
        {Kind::Png, p3, false, 1, 0, 0},       {Kind::WebP, p3, false, 1, 0, 0},  {Kind::Png, p3, false, 6, 0, 0},
        {Kind::Png, p3, false, 1, 1 / 1.8, 0}, {Kind::Png, p3, true, 1, 0, 6},    {Kind::WebP, p3, true, 8, 0, 6},
        {Kind::WebP, table, false, 1, 0, 0},   {Kind::Png, table, true, 3, 0, 6}, {Kind::Png, gamma18, false, 1, 0, 0},
        {Kind::WebP, gamma18, false, 1, 0, 0},
    };
    for (const auto& c : cases) {
        const char* profileName = &c.profile == &p3 ? " P3" : &c.profile == &table ? " table" : " sRGB primaries 1.8";
        SCOPED_TRACE(std::string(NameOf(c.kind)) + profileName + (c.alpha ? " alpha" : "") + " " +
                     std::to_string(c.orientation) + (c.gamma > 0 ? " gAMA" : ""));
        const picture_formats::Rgba& picture = c.alpha ? translucent : opaque;
        const std::string exif = c.orientation != 1 ? BareTiff(c.orientation, false) : "";
        const auto tagged = Loaded(c.kind, Encoded(c.kind, picture, c.alpha, exif, c.profile, c.gamma));
        ASSERT_NE(tagged->ColourTransform(), nullptr);
        const PixelBuffer expected = ConvertedByLittleCms(picture, c.profile, c.orientation, kBackground);
        const PixelBuffer screen = Drawn(*tagged, expected.Width(), expected.Height(), kBackground);
        if (c.tolerance == 0)
            EXPECT_EQ(screen.Pixels(), expected.Pixels());
        else
            EXPECT_LE(picture_formats::MaxDifference(screen, expected), c.tolerance);
        // Unconverted, the colours are off.
        if (!c.alpha) {
            const auto plain = Loaded(c.kind, Encoded(c.kind, picture, false, exif, ""));
            EXPECT_GT(picture_formats::MaxDifference(Drawn(*plain, expected.Width(), expected.Height()), expected), 10);
        }
    }
}

// A copy of the profile whose red colorant is of a type no reader knows; its header
// and tag table stay valid, so libpng keeps it.
std::string WithDamagedColorant(std::string profile) {
    auto big = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(profile[at])) << 24 |
               static_cast<uint32_t>(static_cast<uint8_t>(profile[at + 1])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(profile[at + 2])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(profile[at + 3]));
    };
    for (uint32_t tag = 0; tag < big(128); ++tag) {
        const size_t entry = 132 + 12 * static_cast<size_t>(tag);
        if (profile.compare(entry, 4, "rXYZ") == 0) profile.replace(big(entry + 4), 4, "zzzz");
    }
    return profile;
}

TEST(PngAndWebPMetadata, MetadataThatCannotBeUsedIsPassedOver) {
    const PixelBuffer stored = picture_support::PhotoLike(40, 24);
    const picture_formats::Rgba rgba = RgbaOf(stored);
    const std::string p3 = SaveProfile(DisplayP3());
    const std::string srgb = SaveProfile(cmsCreate_sRGBProfile());
    ASSERT_NE(WithDamagedColorant(p3), p3);
    const struct {
        const char* what;
        Kind kind;
        std::string exif, iccProfile;
    } cases[] = {
        {"orientation 9", Kind::Png, Patched(BareTiff(6, false), kOrientationValue - 6, std::string("\x09\0", 2)), ""},
        {"EXIF cut inside the orientation entry", Kind::Png, BareTiff(6, false).substr(0, 25), ""},
        {"EXIF that is not TIFF", Kind::WebP, std::string(40, 'x'), ""},
        {"IFD0 outside the EXIF data", Kind::WebP,
         Patched(BareTiff(6, false), kIfdOffset - 6, std::string("\xF0\xFF\xFF\xFF", 4)), ""},
        {"sRGB profile", Kind::Png, "", srgb},
        {"P3 with a damaged colorant", Kind::Png, "", WithDamagedColorant(p3)},
        {"sRGB profile", Kind::WebP, "", srgb},
        {"not a profile", Kind::WebP, "", std::string(300, 'x')},
        {"P3 cut short", Kind::WebP, "", p3.substr(0, p3.size() / 2)},
        {"grey profile", Kind::WebP, "", SaveProfile(cmsCreateGrayProfile(cmsD50_xyY(), cmsBuildGamma(nullptr, 2.2)))},
        {"CMYK profile", Kind::WebP, "", CmykProfile()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.kind)) + " " + c.what);
        const auto tagged = Loaded(c.kind, Encoded(c.kind, rgba, false, c.exif, c.iccProfile));
        // The chunk was written and read: what follows is the reader's choice.
        EXPECT_EQ(tagged->Exif(), c.exif);
        EXPECT_EQ(tagged->IccProfile(), c.iccProfile);
        EXPECT_EQ(tagged->PictureOrientation(), Orientation::Normal);
        EXPECT_EQ(tagged->ColourTransform(), nullptr);
        EXPECT_EQ(tagged->Width(), 40);
        EXPECT_EQ(Drawn(*tagged, 40, 24).Pixels(), stored.Pixels());
    }
}

// A reduced picture is converted before it is scaled, as its pixels are decoded:
// the same as a picture converted beforehand and drawn at that size. Converting
// the fewer scaled pixels instead would be cheaper, but averages colours that lie
// outside sRGB before they are clipped to it: tens of levels off at sharp edges.
TEST(PngAndWebPColour, AReducedPictureIsConvertedBeforeScaling) {
    const std::string p3 = SaveProfile(DisplayP3());
    const picture_formats::Rgba photo = RgbaOf(picture_support::PhotoLike(120, 80));
    const picture_formats::Rgba sharp = picture_formats::Gradients(120, 80, false);  // red wraps from 255 to 0
    const picture_formats::Rgba translucent = picture_formats::Gradients(120, 80, true);
    const struct {
        const char* what;
        const picture_formats::Rgba* picture;
        bool alpha;
        int tolerance;
    } cases[] = {
        {"photo", &photo, false, 0}, {"sharp edges", &sharp, false, 0}, {"translucent", &translucent, true, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The converted pixels in a file without a profile.
        cmsHPROFILE from = cmsOpenProfileFromMem(p3.data(), static_cast<cmsUInt32Number>(p3.size()));
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM transform =
            cmsCreateTransform(from, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
        picture_formats::Rgba converted = *c.picture;
        cmsDoTransform(transform, c.picture->bytes.data(), converted.bytes.data(),
                       static_cast<cmsUInt32Number>(converted.width * converted.height));
        cmsDeleteTransform(transform);
        cmsCloseProfile(srgb);
        cmsCloseProfile(from);
        const auto reference = Loaded(Kind::Png, Encoded(Kind::Png, converted, c.alpha, "", ""));
        const auto tagged = Loaded(Kind::Png, Encoded(Kind::Png, *c.picture, c.alpha, "", p3));
        for (const TPoint size : {TPoint{47, 31}, TPoint{60, 40}, TPoint{13, 9}}) {
            SCOPED_TRACE(std::to_string(size.X) + "x" + std::to_string(size.Y));
            const PixelBuffer expected = Drawn(*reference, size.X, size.Y, 0x808080);
            EXPECT_LE(picture_formats::MaxDifference(Drawn(*tagged, size.X, size.Y, 0x808080), expected), c.tolerance);
        }
    }
}

}  // namespace
