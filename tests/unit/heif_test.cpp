// The HEIF reader on files made by libheif's encoders in the test.
#include "picture/Heif.h"
#include "base/SysUtils.h"
#include "picture/Jpeg.h"
#include "picture/Orientation.h"
#include "picture/PictureKinds.h"

#include "tests/unit/CountingSink.h"
#include "tests/unit/HeifFormats.h"
#include "tests/unit/PhotoMetadataSupport.h"
#include "tests/unit/PictureSupport.h"
#include "tests/unit/TempFolder.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <fstream>

namespace {

using namespace heif_formats;
using picture_formats::LoadThroughKinds;
using picture_formats::MaxDifference;
using picture_formats::OverBackground;

constexpr uint32_t kBackground = 0x3060C0;

TRect Whole(const PixelBuffer& pixels) { return Rect(0, 0, pixels.Width(), pixels.Height()); }

PixelBuffer DrawnWhole(TGraphic& graphic) {
    PixelBuffer screen(graphic.Width(), graphic.Height(), kBackground);
    graphic.Draw(screen, Whole(screen), Whole(screen));
    return screen;
}

// Soft gradients in every channel (lossy coding keeps them close), alpha from 0 to
// 255 and back when `alpha` is set.
Rgba Smooth(int width, int height, bool alpha) {
    Rgba picture = picture_formats::Gradients(width, height, alpha);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) picture.At(x, y)[2] = static_cast<uint8_t>((x + y) * 255 / (width + height));
    return picture;
}

// TIFF data with an Orientation tag, as libheif takes EXIF: without the "Exif"
// header of a JPEG segment.
std::string ExifWithOrientation(int orientation) { return photo_metadata::ExifSegment(orientation, true).substr(6); }

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// The largest channel difference between a drawn pixel and a colour.
int Distance(uint32_t pixel, const uint8_t* rgb) {
    return std::max({std::abs(Channel(pixel, 16) - rgb[0]), std::abs(Channel(pixel, 8) - rgb[1]),
                     std::abs(Channel(pixel, 0) - rgb[2])});
}

// One coded picture, and grids of tiles as phones write them (the transformation
// boxes on the grid item), in every orientation, with and without a contradicting
// EXIF orientation.
TEST(Heif, TheTransformationBoxesTurnThePictureAndAnExifOrientationIsNotAppliedOnTop) {
    const struct {
        const char* what;
        int width, height, tile;  // tile: 0 for one coded picture
    } layouts[] = {
        {"one coded picture", 48, 32, 0},
        {"a grid of 3 x 2 tiles", 48, 32, 16},
        {"a grid whose last tiles reach beyond it", 40, 28, 16},
    };
    const TempFolder folder;
    for (const auto& layout : layouts)
        for (int orientation = 1; orientation <= 8; ++orientation)
            for (const int exif : {0, orientation % 8 + 1}) {
                SCOPED_TRACE(std::string(layout.what) + ", boxes of orientation " + std::to_string(orientation) +
                             ", EXIF " + std::to_string(exif));
                const int width = layout.width, height = layout.height;
                const Rgba stored = Quarters(width, height);
                HeifForm form;
                form.orientation = orientation;
                form.tileWidth = form.tileHeight = layout.tile;
                if (exif) form.exif = ExifWithOrientation(exif);
                const std::unique_ptr<TGraphic> graphic = LoadThroughKinds(folder, EncodeHeif(stored, form), ".heic");
                ASSERT_NE(graphic, nullptr);
                const bool swaps = SwapsAxes(static_cast<Orientation>(orientation));
                ASSERT_EQ(graphic->Width(), swaps ? height : width);
                ASSERT_EQ(graphic->Height(), swaps ? width : height);
                // The same with the turning of photos switched off: the boxes are part
                // of the picture.
                TJPEGImage unturned;
                unturned.SetApplyOrientation(false);
                unturned.Assign(*graphic);
                ASSERT_EQ(unturned.Width(), graphic->Width());
                for (TGraphic* shown : {graphic.get(), static_cast<TGraphic*>(&unturned)}) {
                    const PixelBuffer screen = DrawnWhole(*shown);
                    // Every shown pixel against the stored pixel it shows, but for those
                    // next to the quarters' edges, which lossy coding blurs: a tile in the
                    // wrong place or turned alone shows another quarter's colour.
                    int wrong = 0;
                    for (int y = 0; y < screen.Height(); ++y)
                        for (int x = 0; x < screen.Width(); ++x) {
                            const TPoint source =
                                StoredPoint(static_cast<Orientation>(orientation), x, y, width, height);
                            if (std::abs(source.X * 2 + 1 - width) <= 6 || std::abs(source.Y * 2 + 1 - height) <= 6)
                                continue;
                            const uint8_t* expected =
                                stored.bytes.data() + (static_cast<size_t>(source.Y) * width + source.X) * 4;
                            if (Distance(screen.Pixel(x, y), expected) > 40 && ++wrong <= 3)
                                ADD_FAILURE() << "at " << x << "," << y;
                        }
                    EXPECT_EQ(wrong, 0);
                }
            }
}

// The date taken comes from the EXIF item in its order of fall-back, both in HEIC
// and in AVIF, and goes along with the picture into the slideshow's holder.
TEST(Heif, TheDateTakenIsReadFromTheExifItem) {
    const Rgba stored = Quarters(16, 16);
    const TempFolder folder;
    const struct {
        const char* original;
        const char* digitized;
        const char* dateTime;
        int year;  // 0: none
    } cases[] = {
        {"2009:08:14 10:20:30", "2010:01:02 03:04:05", "2011:12:31 23:59:59", 2009},
        {"", "2010:01:02 03:04:05", "2011:12:31 23:59:59", 2010},
        {"", "", "2011:12:31 23:59:59", 2011},
        {"2009:13:14 10:20:30", "", "", 0},
        {"", "", "", 0},
    };
    for (const heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(format == heif_compression_AV1 ? "AVIF " : "HEIC ") + c.original + " | " +
                         c.digitized + " | " + c.dateTime);
            HeifForm form;
            form.format = format;
            const bool any = *c.original || *c.digitized || *c.dateTime;
            if (any) form.exif = photo_metadata::ExifWithDates(c.original, c.digitized, c.dateTime, true);
            const std::unique_ptr<TGraphic> graphic =
                LoadThroughKinds(folder, EncodeHeif(stored, form), format == heif_compression_AV1 ? ".avif" : ".heic");
            ASSERT_NE(graphic, nullptr);
            TJPEGImage holder;
            holder.Assign(*graphic);
            for (const TGraphic* picture :
                 {static_cast<const TGraphic*>(graphic.get()), static_cast<const TGraphic*>(&holder)}) {
                const std::optional<ExifDateTime> date = picture->DateTaken();
                EXPECT_EQ(date ? date->year : 0, c.year);
            }
        }
}

TEST(Heif, EachFormDrawsAsLibheifsOwnDecodeOverTheBackground) {
    const Rgba gradients = Smooth(33, 17, false);
    const Rgba translucent = Smooth(40, 24, true);
    HeifForm grid, alpha, avifAlpha, tenBits, alphaGrid, tenBitGrid, avifGrid;
    grid.tileWidth = 16;  // three columns and two rows, the last ones cropped by the grid
    grid.tileHeight = 16;
    alpha.alpha = true;
    avifAlpha.alpha = true;
    avifAlpha.format = heif_compression_AV1;
    tenBits.bits = 10;
    alphaGrid = alpha;
    alphaGrid.tileWidth = alphaGrid.tileHeight = 16;
    tenBitGrid = tenBits;
    tenBitGrid.tileWidth = tenBitGrid.tileHeight = 16;
    avifGrid.format = heif_compression_AV1;
    avifGrid.tileWidth = avifGrid.tileHeight = 16;
    const struct {
        const char* name;
        const char* extension;
        const Rgba& picture;
        HeifForm form;
        // Against libheif's own decode; against the source, 16. A grid is converted to
        // RGB tile by tile, its chroma upsampled within each tile: a few levels apart
        // from libheif's decode of the whole at the seams.
        int tolerance;
    } cases[] = {
        {"heic", ".heic", gradients, HeifForm{}, 0},          {"a grid", ".HEIF", gradients, grid, 8},
        {"heic with alpha", ".heic", translucent, alpha, 1},  {"avif with alpha", ".avif", translucent, avifAlpha, 1},
        {"10-bit heic", ".hif", gradients, tenBits, 0},       {"a grid with alpha", ".heic", translucent, alphaGrid, 8},
        {"a 10-bit grid", ".heic", gradients, tenBitGrid, 8}, {"an avif grid", ".avif", gradients, avifGrid, 8},
    };
    const TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = EncodeHeif(c.picture, c.form);
        if (c.form.tileWidth > 0) {
            ASSERT_NE(bytes.find("grid"), std::string::npos) << "no grid item";
        }
        const std::unique_ptr<TGraphic> graphic = LoadThroughKinds(folder, bytes, c.extension);
        ASSERT_NE(graphic, nullptr);
        ASSERT_EQ(graphic->Width(), c.picture.width);
        ASSERT_EQ(graphic->Height(), c.picture.height);
        const PixelBuffer screen = DrawnWhole(*graphic);
        EXPECT_LE(MaxDifference(screen, OverBackground(DecodeHeifReference(bytes), kBackground)), c.tolerance);
        EXPECT_LE(MaxDifference(screen, OverBackground(c.picture, kBackground)), 16);
    }
}

// Display P3 primaries (nclx 12) with sRGB's curve, as phones describe their photos.
std::vector<uint8_t> DisplayP3ToSrgb(const std::vector<uint8_t>& rgba) {
    cmsHPROFILE p3 = photo_metadata::DisplayP3();
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform =
        cmsCreateTransform(p3, TYPE_RGBA_8, srgb, TYPE_RGBA_8, INTENT_PERCEPTUAL, cmsFLAGS_COPY_ALPHA);
    std::vector<uint8_t> converted(rgba.size());
    cmsDoTransform(transform, rgba.data(), converted.data(), static_cast<cmsUInt32Number>(rgba.size() / 4));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(p3);
    return converted;
}

TEST(Heif, DisplayP3ColoursAreConvertedToSrgbAsLittleCmsConvertsThem) {
    Rgba saturated = picture_formats::Gradients(32, 16, false);
    for (size_t i = 0; i < saturated.bytes.size(); i += 4) saturated.bytes[i] = 250;  // strong reds
    const TempFolder folder;
    for (const heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1}) {
        SCOPED_TRACE(format == heif_compression_AV1 ? "avif" : "heic");
        HeifForm form;
        form.format = format;
        form.primaries = 12;
        const std::string bytes = EncodeHeif(saturated, form);
        const std::unique_ptr<TGraphic> graphic =
            LoadThroughKinds(folder, bytes, format == heif_compression_AV1 ? ".avif" : ".heic");
        ASSERT_NE(graphic, nullptr);
        Rgba reference = DecodeHeifReference(bytes);
        const PixelBuffer unconverted = OverBackground(reference, kBackground);
        reference.bytes = DisplayP3ToSrgb(reference.bytes);
        const PixelBuffer expected = OverBackground(reference, kBackground);
        ASSERT_GT(MaxDifference(expected, unconverted), 20) << "the conversion changes little";
        EXPECT_LE(MaxDifference(DrawnWhole(*graphic), expected), 2);
    }
}

// PQ and HLG greys of known light come out on the documented tone map: linear up to
// 0.8 of SDR white (203 cd/m2), compressed above it, sRGB-encoded.
TEST(Heif, PqAndHlgPicturesAreToneMappedToSdr) {
    const auto toneMapped = [](double relative) {
        const double k = 0.8;
        const double y = relative <= k ? relative : k + (1 - k) * (relative - k) / (relative - k + 1 - k);
        const double v = y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055;
        return static_cast<int>(std::lround(v * 255));
    };
    const auto pq = [](double nits) {
        const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                     c3 = 2392.0 / 4096 * 32;
        const double l = std::pow(nits / 10000, m1);
        return std::pow((c1 + c2 * l) / (1 + c3 * l), m2);
    };
    const auto hlg = [](double scene) {  // scene light of 1 is 1000 cd/m2 on the display
        const double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
        return scene <= 1.0 / 12 ? std::sqrt(3 * scene) : a * std::log(12 * scene - b) + c;
    };
    const double nits[] = {5, 60, 203, 1000};
    const TempFolder folder;
    for (const int transfer : {16, 18}) {
        SCOPED_TRACE(transfer == 16 ? "PQ" : "HLG");
        Rgba greys{static_cast<int>(std::size(nits)) * 16, 16, {}};
        greys.bytes.resize(static_cast<size_t>(greys.width) * greys.height * 4);
        std::vector<double> signals;
        for (const double n : nits)
            // HLG: the scene light whose display light (1000 * scene^1.2) is n.
            signals.push_back(transfer == 16 ? pq(n) : hlg(std::pow(n / 1000, 1 / 1.2)));
        // The encoder takes 8-bit levels spread over 10 bits: each grey is the level
        // nearest its signal, and the light expected is that of the level's code.
        for (int y = 0; y < greys.height; ++y)
            for (int x = 0; x < greys.width; ++x) {
                const uint8_t level = static_cast<uint8_t>(std::lround(signals[x / 16] * 255));
                uint8_t* p = greys.At(x, y);
                p[0] = p[1] = p[2] = level, p[3] = 255;
            }
        HeifForm form;
        form.bits = 10;
        form.primaries = 9;
        form.transfer = transfer;
        const std::unique_ptr<TGraphic> graphic = LoadThroughKinds(folder, EncodeHeif(greys, form), ".heic");
        ASSERT_NE(graphic, nullptr);
        const PixelBuffer screen = DrawnWhole(*graphic);
        for (size_t i = 0; i < std::size(nits); ++i) {
            // The light of the code the level became.
            const double code = std::round(std::lround(signals[i] * 255) * 1023.0 / 255) / 1023;
            double relative = 0;
            if (transfer == 16) {
                const double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                             c3 = 2392.0 / 4096 * 32;
                const double p = std::pow(code, 1 / m2);
                relative = std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) * 10000 / 203;
            } else {
                const double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
                const double scene = code <= 0.5 ? code * code / 3 : (std::exp((code - c) / a) + b) / 12;
                relative = 1000 * std::pow(scene, 1.2) / 203;
            }
            const int shown = Channel(screen.Pixel(static_cast<int>(i) * 16 + 8, 8), 8);
            EXPECT_NEAR(shown, toneMapped(relative), 3) << nits[i] << " cd/m2";
        }
        // SDR white is not shown as a dim grey (the codes taken as sRGB would be).
        EXPECT_GT(Channel(screen.Pixel(2 * 16 + 8, 8), 8), 225);
    }
}

std::string WithTileDamaged(std::string bytes, uint32_t column, uint32_t row);

TEST(Heif, DataThatIsNoHeifRaisesTheHeifErrorAndKeepsThePicture) {
    const std::string good = EncodeHeif(Quarters(16, 8), HeifForm{});
    const std::string jpeg = picture_support::ReadFixture("garden.jpg");
    // The size claimed by the picture's ispe box.
    const auto claiming = [&](uint32_t width, uint32_t height) {
        std::string bytes = good;
        const size_t ispe = bytes.find("ispe");
        for (int i = 0; i < 4; ++i) {
            bytes[ispe + 8 + i] = static_cast<char>(width >> (24 - 8 * i));
            bytes[ispe + 12 + i] = static_cast<char>(height >> (24 - 8 * i));
        }
        return bytes;
    };
    HeifForm grid;
    grid.tileWidth = grid.tileHeight = 16;
    std::string damagedGrid = EncodeHeif(Quarters(32, 16), grid);
    for (const uint32_t column : {0u, 1u}) damagedGrid = WithTileDamaged(damagedGrid, column, 0);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"junk", "hello, this is no picture at all"},
        {"a JPEG", jpeg},
        {"its first box", good.substr(0, 24)},
        {"cut in its boxes", good.substr(0, good.size() / 3)},
        {"cut in its picture data", good.substr(0, good.size() - 10)},
        {"more than 2^28 pixels", claiming(16384, 16385)},
        {"far more", claiming(0xFFFFFFFF, 0xFFFFFFFF)},
        // Headers that read, of pictures that do not decode: a size box the coded
        // picture does not have, a file of an encoder that coded its picture larger
        // than its size box, and a grid none of whose tiles decodes.
        {"a size box of 2^28 pixels", claiming(16384, 16384)},
        {"coded larger than its size box", picture_support::ReadFixture("heif-coded-larger-than-its-size.heic")},
        {"a grid of damaged tiles", damagedGrid},
    };
    const TempFolder folder;
    const std::unique_ptr<TGraphic> graphic = LoadThroughKinds(folder, good, ".heic");
    ASSERT_NE(graphic, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder.path("bad.heic");
        std::ofstream(path, std::ios::binary) << c.bytes;
        try {
            graphic->LoadFromFile(path);
            ADD_FAILURE() << "no error";
        } catch (const EInvalidGraphic& error) {
            EXPECT_STREQ(error.what(), "HEIF イメージが不正です");
        }
        EXPECT_EQ(graphic->Width(), 16);
        EXPECT_EQ(graphic->Height(), 8);
    }
    EXPECT_THROW(graphic->LoadFromFile(folder.path("missing.heic")), EFOpenError);
}

// A grid told to stop decodes no tile and pushes no row (its sink would take them
// all). Told nothing, the same picture decodes whole.
TEST(Heif, AGridToldToStopEndsBeforeItsTilesAreDecoded) {
    HeifForm grid;
    grid.tileWidth = 64;
    grid.tileHeight = 64;
    for (const heif_compression_format format : {heif_compression_HEVC, heif_compression_AV1}) {
        grid.format = format;
        SCOPED_TRACE(format == heif_compression_AV1 ? "avif" : "heic");
        THeifImage picture;
        picture.LoadFromBytes(EncodeHeif(Smooth(256, 192, false), grid));
        {
            const std::atomic<bool> stop{true};
            ReadingCancel cancel(stop);
            CountingSink sink;
            picture.Decode(sink, 256, 192);
            EXPECT_EQ(sink.rows, 0);
        }
        CountingSink sink;
        picture.Decode(sink, 256, 192);
        EXPECT_EQ(sink.begun, 1);
        EXPECT_EQ(sink.rows, 192);
    }
}

// The file's bytes with one tile's coded data overwritten so that it cannot decode.
std::string WithTileDamaged(std::string bytes, uint32_t column, uint32_t row) {
    heif_context* context = heif_context_alloc();
    Check(heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr), "read");
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_primary_image_handle(context, &handle), "primary");
    heif_item_id tile = 0;
    Check(heif_image_handle_get_grid_image_tile_id(handle, 0, column, row, &tile), "tile");
    uint8_t* data = nullptr;
    size_t size = 0;
    Check(heif_item_get_item_data(context, tile, nullptr, &data, &size), "tile data");
    const std::string coded(reinterpret_cast<const char*>(data), size);
    heif_release_item_data(context, &data);
    heif_image_handle_release(handle);
    heif_context_free(context);
    const size_t at = bytes.find(coded);
    if (at == std::string::npos || bytes.find(coded, at + 1) != std::string::npos)
        throw std::runtime_error("the tile's data is not in the file once");
    // Its NAL units' length fields reach beyond the file.
    std::fill(bytes.begin() + static_cast<ptrdiff_t>(at), bytes.begin() + static_cast<ptrdiff_t>(at + size), '\xFF');
    return bytes;
}

// A grid with a tile that does not decode shows the other tiles, and that tile's place
// black, or transparent over the background in a picture with alpha.
TEST(Heif, AGridWithADamagedTileShowsTheOtherTiles) {
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "with alpha" : "opaque");
        Rgba stored = Quarters(32, 32);  // one tile a quarter
        HeifForm form;
        form.tileWidth = form.tileHeight = 16;
        form.alpha = alpha;
        THeifImage picture;
        picture.LoadFromBytes(WithTileDamaged(EncodeHeif(stored, form), 1, 0));
        ASSERT_EQ(picture.Width(), 32);
        const PixelBuffer screen = DrawnWhole(picture);
        for (const auto& [x, y] : {std::pair{8, 8}, {8, 24}, {24, 24}, {2, 2}, {13, 29}, {29, 18}})
            EXPECT_LE(Distance(screen.Pixel(x, y), stored.At(x, y)), 24) << "at " << x << "," << y;
        const uint32_t hole = alpha ? kBackground : 0x000000;
        for (const auto& [x, y] : {std::pair{24, 8}, {17, 1}, {30, 14}})
            EXPECT_EQ(screen.Pixel(x, y) & 0xFFFFFF, hole) << "at " << x << "," << y;
    }
}

// A thumbnail of other colours is never shown for the primary picture, one coded
// picture or a grid.
TEST(Heif, AThumbnailIsNeverTakenForThePicture) {
    Rgba stored = Quarters(48, 32);
    Rgba other = Quarters(12, 8);
    for (size_t i = 0; i < other.bytes.size(); i += 4)
        for (int c = 0; c < 3; ++c) other.bytes[i + c] = static_cast<uint8_t>(255 - other.bytes[i + c]);
    for (const int tile : {0, 16}) {
        SCOPED_TRACE(tile ? "a grid" : "one coded picture");
        HeifForm form;
        form.tileWidth = form.tileHeight = tile;
        form.thumbnail = &other;
        const std::string bytes = EncodeHeif(stored, form);
        ASSERT_NE(bytes.find("thmb"), std::string::npos) << "no thumbnail";
        THeifImage picture;
        picture.LoadFromBytes(bytes);
        ASSERT_EQ(picture.Width(), 48);
        ASSERT_EQ(picture.Height(), 32);
        const PixelBuffer screen = DrawnWhole(picture);
        for (const auto& [x, y] : {std::pair{12, 8}, {36, 8}, {12, 24}, {36, 24}})
            EXPECT_LE(Distance(screen.Pixel(x, y), stored.At(x, y)), 24) << "at " << x << "," << y;
    }
}

// A grid told to stop part-way ends within the row of tiles it is in: the sink asks
// to stop at its first row, and no more than one row of tiles comes.
TEST(Heif, AGridToldToStopPartWayEndsWithinARowOfTiles) {
    class StoppingSink : public CountingSink {
    public:
        explicit StoppingSink(std::atomic<bool>& stop) : stop_(stop) {}
        void PushRow(const uint8_t* pixels) override {
            CountingSink::PushRow(pixels);
            stop_ = true;
        }

    private:
        std::atomic<bool>& stop_;
    };
    HeifForm grid;
    grid.tileWidth = grid.tileHeight = 16;
    THeifImage picture;
    picture.LoadFromBytes(EncodeHeif(Smooth(64, 256, false), grid));  // 16 rows of 4 tiles
    for (int drawing = 0; drawing < 2; ++drawing) {
        SCOPED_TRACE(drawing == 0 ? "the first drawing" : "a later one");
        std::atomic<bool> stop{false};
        ReadingCancel cancel(stop);
        StoppingSink sink(stop);
        picture.Decode(sink, 64, 256);
        EXPECT_GE(sink.rows, 1);
        EXPECT_LE(sink.rows, 16);
    }
}

}  // namespace
