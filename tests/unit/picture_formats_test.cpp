/*
 * Checks PNG, GIF and WebP loading by encoding small pictures in memory, drawing them through the
 * picture classes and comparing the pixels with a decode made by the format's own library. The
 * helpers at the top make repeatable pixels and palettes, which the format table turns into
 * encoded files paired with a tolerance. A file then takes two paths: into a graphic that draws on
 * a buffer filled with the background colour, and through the reference decoder, whose result is
 * blended over that same colour. Both paths must use one background, or translucent pixels could
 * not match. Later tests cover gamma, scaling, bad and damaged data, metadata and interlaced GIF
 * frames that lie partly out of view.
 */
#include "base/SysUtils.h"
#include "picture/Bitmap.h"
#include "picture/Gif.h"
#include "picture/PictureKinds.h"
#include "picture/Png.h"
#include "picture/WebP.h"

#include "tests/unit/PictureFormats.h"
#include "tests/unit/PictureSupport.h"
#include "tests/unit/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>

namespace {

using namespace picture_formats;
using picture_support::Psnr;

// The three channels differ (0x30, 0x60, 0xC0), so a blend that swaps red and blue gives a
// different colour.
constexpr uint32_t kBackground = 0x3060C0;

// Serves as the destination and as the last rectangle of Draw; with a buffer of the picture's own
// size this draws without scaling.
TRect Whole(const PixelBuffer& pixels) { return Rect(0, 0, pixels.Width(), pixels.Height()); }

// A picture of few colours with some of them translucent, for palettes and GIFs.
Rgba FewColours(int width, int height, int colours) {
    Rgba picture{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Makes blocks three pixels wide and two rows high. The division comes before the
            // multiplication, so x = 7, y = 4 gives 2 + 2 * 5 = 12, which is entry 12 of 16.
            const int i = (x / 3 + y / 2 * 5) % colours;
            uint8_t* p = picture.At(x, y);
            // The casts wrap modulo 256: entry 15 has red 555, stored as 43, and green -90, stored
            // as 166. As 37 is odd, no two entries below 256 share a red value.
            p[0] = static_cast<uint8_t>(i * 37);
            p[1] = static_cast<uint8_t>(255 - i * 23);
            p[2] = static_cast<uint8_t>(i * 91);
            // Entries go in fours: one clear, one half translucent, two opaque. Entry 12 is clear,
            // 13 has alpha 128, 14 and 15 are solid.
            p[3] = static_cast<uint8_t>(i % 4 == 0 ? 0 : i % 4 == 1 ? 128 : 255);
        }
    return picture;
}

// Sixteen entries, because giflib accepts colour maps whose size is a power of two. Blue wraps
// modulo 256: entry 15 is 915, stored as 147.
std::vector<GifColorType> GifColours() {
    std::vector<GifColorType> colours;
    for (int i = 0; i < 16; ++i)
        colours.push_back({static_cast<GifByteType>(i * 16), static_cast<GifByteType>(255 - i * 9),
                           static_cast<GifByteType>(i * 61)});
    return colours;
}

// Fills the frame with indices that step by one along a row and by two from row to row, so a row
// put one place too high or low shows. The modulo keeps them inside the 16-entry maps for the
// non-negative seeds used here. The seed shifts the pattern, which tells two frames of an
// animation apart.
GifFrame Frame(int left, int top, int width, int height, int transparent = NO_TRANSPARENT_COLOR,
               bool interlaced = false, int seed = 0) {
    GifFrame frame{left, top, width, height, {}, transparent, interlaced};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) frame.indices.push_back(static_cast<GifPixelType>((x + 2 * y + seed) % 16));
    return frame;
}

// A frame with a colour map of its own, unlike the global one.
GifFrame LocalColoursFrame(int left, int top, int width, int height, bool interlaced = false) {
    GifFrame frame = Frame(left, top, width, height, 4, interlaced);
    // None of these values wraps, and they are far from the global map: index 1 is (242, 17, 97)
    // here and (16, 246, 61) there. Drawing with the wrong map therefore fails the comparison.
    for (int i = 0; i < 16; ++i)
        frame.localColours.push_back({static_cast<GifByteType>(255 - i * 13), static_cast<GifByteType>(i * 17),
                                      static_cast<GifByteType>(90 + i * 7)});
    return frame;
}

// One encoded file and how closely its drawing must match. The extension does double duty: it is
// passed to the loader and it picks the reference decoder.
struct FormatCase {
    const char* name;
    const char* extension;
    std::string bytes;
    int tolerance;  // largest channel difference from the reference over the background
};

// The odd width matters for packed pixels: 29 pixels at one bit fill three bytes and five bits of
// a fourth, so the end of a row falls inside a byte. Tolerances above 0 leave room for rounding in
// blending, in gamma and in the step from 16 to 8 bits.
std::vector<FormatCase> FormatCases() {
    const Rgba gradients = Gradients(29, 19, false);
    const Rgba translucent = Gradients(29, 19, true);
    // Sixteen colours is the most a 4-bit PNG palette can hold, so the same picture serves the
    // 4-bit and 8-bit palette cases.
    const Rgba few = FewColours(29, 19, 16);
    auto png = [](const Rgba& picture, PngForm form) { return EncodePng(picture, form); };
    // The 16-bit files say they are sRGB: without a word libpng's simplified
    // reading takes them as linear, where the usual reading leaves them as they are.
    std::vector<FormatCase> cases = {
        {"png rgb 8", ".png", png(gradients, {PNG_COLOR_TYPE_RGB, 8}), 0},
        {"png rgba 8", ".png", png(translucent, {PNG_COLOR_TYPE_RGB_ALPHA, 8}), 1},
        {"png rgb 16", ".png", png(gradients, {PNG_COLOR_TYPE_RGB, 16, false, false, 0, true}), 1},
        {"png rgba 16", ".png", png(translucent, {PNG_COLOR_TYPE_RGB_ALPHA, 16, false, false, 0, true}), 1},
        {"png grey 1", ".png", png(gradients, {PNG_COLOR_TYPE_GRAY, 1}), 0},
        {"png grey 2", ".png", png(gradients, {PNG_COLOR_TYPE_GRAY, 2}), 0},
        {"png grey 4", ".png", png(gradients, {PNG_COLOR_TYPE_GRAY, 4}), 0},
        {"png grey 8", ".png", png(gradients, {PNG_COLOR_TYPE_GRAY, 8}), 0},
        {"png grey 16", ".png", png(gradients, {PNG_COLOR_TYPE_GRAY, 16, false, false, 0, true}), 1},
        {"png grey alpha 8", ".png", png(translucent, {PNG_COLOR_TYPE_GRAY_ALPHA, 8}), 1},
        {"png grey alpha 16", ".png", png(translucent, {PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, false, 0, true}), 1},
        {"png palette 8", ".png", png(few, {PNG_COLOR_TYPE_PALETTE, 8}), 0},
        {"png palette 4 tRNS", ".png", png(few, {PNG_COLOR_TYPE_PALETTE, 4, false, true}), 1},
        {"png rgb tRNS", ".png", png(gradients, {PNG_COLOR_TYPE_RGB, 8, false, true}), 0},
        {"png grey 4 tRNS", ".png", png(gradients, {PNG_COLOR_TYPE_GRAY, 4, false, true}), 0},
        {"png rgba interlaced", ".png", png(translucent, {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}), 1},
        {"png palette interlaced", ".png", png(few, {PNG_COLOR_TYPE_PALETTE, 8, true, true}), 1},
        {"png linear gamma", ".png", png(gradients, {PNG_COLOR_TYPE_RGB, 8, false, false, 1.0}), 1},
        {"png gamma 1/2.2", ".png", png(gradients, {PNG_COLOR_TYPE_RGB, 8, false, false, 1 / 2.2}), 1},
        {"png sRGB", ".png", png(gradients, {PNG_COLOR_TYPE_RGB, 8, false, false, 0, true}), 0},
        {"gif", ".gif", EncodeGif(23, 17, GifColours(), {Frame(0, 0, 23, 17)}), 0},
        {"gif transparent", ".gif", EncodeGif(23, 17, GifColours(), {Frame(0, 0, 23, 17, 3)}), 0},
        {"gif frame inside the screen", ".gif", EncodeGif(23, 17, GifColours(), {Frame(5, 3, 11, 9, 7)}), 0},
        {"gif interlaced", ".gif", EncodeGif(23, 17, GifColours(), {Frame(2, 1, 19, 15, 1, true)}), 0},
        {"gif local colour map", ".gif", EncodeGif(23, 17, GifColours(), {LocalColoursFrame(2, 1, 19, 15)}), 0},
        {"gif animated", ".gif",
         EncodeGif(23, 17, GifColours(), {Frame(1, 1, 20, 14, 2, false, 0), Frame(0, 0, 23, 17, -1, false, 5)}), 0},
        {"webp lossy", ".webp", EncodeWebP(gradients, false, false), 0},
        {"webp lossy alpha", ".webp", EncodeWebP(translucent, false, true), 2},
        {"webp lossless", ".webp", EncodeWebP(gradients, true, false), 0},
        {"webp lossless alpha", ".webp", EncodeWebP(translucent, true, true), 2},
        {"webp animated", ".webp", EncodeWebPAnimation({translucent, Gradients(29, 19, false)}), 2},
        {"webp animated, first frame lower down", ".webp",
         EncodeWebPAnimationAt(29, 19, {{Gradients(15, 9, true), 6, 8}, {Gradients(29, 19, false), 0, 0}}), 2},
        // The palette's missing entries are transparent whatever the header says.
        {"webp lossless, index past the palette", ".webp", LosslessWithIndexPastThePalette(), 1},
    };
    return cases;
}

Rgba DecodeReference(const FormatCase& c) {
    // Copied to a std::string so that == compares the text; on the bare pointers it would compare
    // addresses.
    const std::string extension = c.extension;
    if (extension == ".png") return DecodePngReference(c.bytes);
    if (extension == ".gif") return DecodeGifReference(c.bytes);
    // Whatever is neither .png nor .gif lands here, so a further kind needs a branch of its own
    // above.
    return DecodeWebPReference(c.bytes);
}

TEST(PictureFormats, EveryFormOfEachKindDrawsAsTheLibrarysOwnDecodeOverTheBackground) {
    const TempFolder folder;
    for (const FormatCase& c : FormatCases()) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TGraphic> graphic = LoadThroughKinds(folder, c.bytes, c.extension);
        // A failed ASSERT leaves the whole test, not just this round of the loop, so the cases
        // after it do not run. It has to stop here because the next steps dereference the graphic.
        ASSERT_NE(graphic, nullptr);
        const Rgba reference = DecodeReference(c);
        // The sizes are settled before any pixels are compared, since the screen is made to the
        // reference's size and the comparison goes pixel by pixel.
        ASSERT_EQ(graphic->Width(), reference.width);
        ASSERT_EQ(graphic->Height(), reference.height);
        PixelBuffer screen(reference.width, reference.height, kBackground);
        graphic->Draw(screen, Whole(screen), Whole(screen));
        EXPECT_LE(MaxDifference(screen, OverBackground(reference, kBackground)), c.tolerance);
    }
}

TEST(PictureFormats, TheGammaOfTheFileIsHonoured) {
    // A linear file's mid grey is lighter on an sRGB screen; a 1/2.2 file's is not.
    const Rgba grey{1, 1, {128, 128, 128, 255}};
    // For gamma 1.0, 128 / 255 is 0.502; raised to 1 / 2.2 it gives about 186, and the exact sRGB
    // curve gives about 188. The range 180 to 195 admits either. For 1 / 2.2 the exponents cancel
    // and 128 comes back, give or take one for rounding.
    const struct {
        double gamma;
        int low, high;
    } cases[] = {{1.0, 180, 195}, {1 / 2.2, 127, 129}, {0, 128, 128}};
    for (const auto& c : cases) {
        TPngImage png;
        png.LoadFromBytes(EncodePng(grey, {PNG_COLOR_TYPE_RGB, 8, false, false, c.gamma}));
        PixelBuffer screen(1, 1);
        png.Draw(screen, Whole(screen), Whole(screen));
        // There is no mask after the shift, so the upper bound also requires the pixel's top byte
        // to be 0.
        const int red = static_cast<int>(screen.Pixel(0, 0) >> 16);
        EXPECT_GE(red, c.low) << c.gamma;
        EXPECT_LE(red, c.high) << c.gamma;
    }
}

// A 16-bit grey PNG of the samples, one a pixel, with a gAMA chunk.
std::string SixteenBitGreys(const std::vector<uint16_t>& samples, double gamma) {
    // No error callbacks are given and no jump buffer is set, so a libpng error while writing ends
    // the test process instead of returning.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string out;
    png_set_write_fn(png, &out, PngWriteData, PngFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(samples.size()), 1, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Must come before png_write_info, which writes the header chunks; a gamma set later would not
    // precede the image data.
    png_set_gAMA(png, info, gamma);
    png_write_info(png, info);
    std::vector<png_byte> row;
    // PNG stores 16-bit samples with the high byte first: 1000 is 0x03E8 and goes out as 0x03,
    // 0xE8.
    for (const uint16_t sample : samples)
        row.insert(row.end(), {static_cast<png_byte>(sample >> 8), static_cast<png_byte>(sample)});
    png_write_row(png, row.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The darkest shades of a 16-bit file whose gamma is not the screen's keep their
// levels: each sample through the gamma at 16 bits, then rounded to 8.
TEST(PictureFormats, SixteenBitSamplesAreGammaCorrectedBeforeTheyAreReduced) {
    std::vector<uint16_t> samples;
    for (uint16_t v = 0; v < 32; ++v) samples.push_back(v);
    // Adds points along the rest of the range; 65535 must give exactly full white, since 1 raised
    // to any power is 1.
    for (uint16_t v : {64, 200, 1000, 4096, 30000, 65535}) samples.push_back(v);
    for (const double gamma : {1.0, 1 / 1.8}) {
        TPngImage png;
        png.LoadFromBytes(SixteenBitGreys(samples, gamma));
        PixelBuffer screen(static_cast<int>(samples.size()), 1);
        png.Draw(screen, Whole(screen), Whole(screen));
        for (size_t i = 0; i < samples.size(); ++i) {
            // Sample 31 at gamma 1.0 shows why the order counts: 31 / 65535 to the power 1 / 2.2,
            // times 255, is about 7.9, so 8 is drawn. Reduced to 8 bits first, 31 / 257 rounds to
            // 0 and the shade would be lost in black.
            const double expected = 255 * std::pow(samples[i] / 65535.0, 1 / (gamma * 2.2));
            // The lowest byte is enough, as the picture is grey and its channels are equal.
            const int drawn = static_cast<int>(screen.Pixel(static_cast<int>(i), 0) & 0xFF);
            // Rounding to the nearest level is off by at most 0.5; the tiny extra absorbs
            // floating-point error when a value falls on the half.
            EXPECT_NEAR(drawn, expected, 0.5 + 1e-9) << gamma << ": sample " << samples[i];
        }
    }
}

// The drawn picture against the library's full-size decode over the background,
// scaled by the same resampler.
TEST(PictureFormats, ScaledDrawingMatchesTheFullDecodeScaled) {
    const Rgba photo = [] {
        const PixelBuffer pixels = picture_support::PhotoLike(600, 400);
        Rgba picture{600, 400, {}};
        for (int y = 0; y < 400; ++y)
            for (int x = 0; x < 600; ++x) {
                const uint32_t p = pixels.Pixel(x, y);
                // Appends red, green, blue, alpha in row order to bytes that start empty. Alpha
                // climbs from 0 to 254 and starts again at column 255, so the rows run through
                // nearly the whole range of translucency.
                picture.bytes.insert(picture.bytes.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                                           static_cast<uint8_t>(p), static_cast<uint8_t>(x % 255)});
            }
        return picture;
    }();
    // The last field is not consulted in this test; the PSNR limit below decides for all four
    // cases.
    const FormatCase cases[] = {
        {"png", ".png", EncodePng(photo, {PNG_COLOR_TYPE_RGB_ALPHA, 8}), 0},
        {"png interlaced", ".png", EncodePng(photo, {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}), 0},
        {"webp lossless", ".webp", EncodeWebP(photo, true, true), 0},
        {"webp lossy", ".webp", EncodeWebP(photo, false, false), 0},
    };
    const TempFolder folder;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TGraphic> graphic = LoadThroughKinds(folder, c.bytes, c.extension);
        // The reference is blended over the background at full size and scaled afterwards, so it
        // has no alpha left when the resampler sees it.
        TBitmap full(OverBackground(DecodeReference(c), kBackground));
        // From 600 by 400 these are a half, a quarter at an offset, an uneven reduction to 61 by
        // 40, and full size with its edges outside the 320 by 240 buffer.
        for (const TRect& destination :
             {Rect(0, 0, 300, 200), Rect(3, 5, 153, 105), Rect(0, 0, 61, 40), Rect(-100, -50, 500, 350)}) {
            PixelBuffer drawn(320, 240, kBackground), expected(320, 240, kBackground);
            graphic->Draw(drawn, destination, Whole(drawn));
            full.Draw(expected, destination, Whole(expected));
            // Measures inside the destination, because untouched background matches perfectly and
            // would lift the score: 61 by 40 covers just 2440 of 76800 pixels. The last rectangle
            // reaches beyond the buffer, so the whole buffer is measured instead. A PSNR of 36 dB
            // corresponds to a root mean square error of about 4 levels.
            EXPECT_GE(Psnr(drawn, expected, destination.Width() > 320 ? Whole(drawn) : destination), 36.0)
                << destination.Width() << "x" << destination.Height();
        }
    }
}

TEST(PictureFormats, DataNotOfTheKindRaisesTheKindsErrorAndKeepsThePicture) {
    const std::string png = EncodePng(Gradients(4, 4, false), {PNG_COLOR_TYPE_RGB, 8});
    const std::string gif = EncodeGif(4, 4, GifColours(), {Frame(0, 0, 4, 4)});
    const std::string webp = EncodeWebP(Gradients(4, 4, false), true, false);
    const std::string bmp = picture_support::ReadFixture("rgb24.bmp");
    const struct {
        const char* extension;
        // A reference to one of the strings above, which must stay alive as long as this table.
        const std::string& good;
        const char* message;
    } kinds[] = {{".png", png, "PNG イメージが不正です"},
                 {".gif", gif, "GIF イメージが不正です"},
                 {".webp", webp, "WebP イメージが不正です"}};
    const TempFolder folder;
    for (const auto& kind : kinds) {
        const std::unique_ptr<TGraphic> graphic = LoadThroughKinds(folder, kind.good, kind.extension);
        ASSERT_NE(graphic, nullptr);
        // Twelve bytes end inside the headers: after the PNG signature and a chunk length, one
        // byte short of the GIF screen descriptor's end, or right after WebP's RIFF header. The
        // last entry spoils the second byte of the signature and leaves the rest intact.
        const std::string bad[] = {"", "hello", bmp, kind.good.substr(0, 12),
                                   kind.good.substr(0, 1) + "X" + kind.good.substr(2)};
        for (const std::string& bytes : bad) {
            SCOPED_TRACE(std::string(kind.extension) + " of " + std::to_string(bytes.size()) + " bytes");
            const std::string path = folder.path(std::string("bad") + kind.extension);
            // The temporary stream closes at the end of this statement, so the bytes are on disk
            // before the load. Opening it also empties the file left by the previous round.
            std::ofstream(path, std::ios::binary) << bytes;
            try {
                graphic->LoadFromFile(path);
                ADD_FAILURE() << "no error";
            } catch (const EInvalidGraphic& error) {
                EXPECT_STREQ(error.what(), kind.message);
            }
            // The same graphic takes all the bad inputs in turn, so its 4 by 4 size has to survive
            // each failure.
            EXPECT_EQ(graphic->Width(), 4);
            EXPECT_EQ(graphic->Height(), 4);
        }
        // A file that cannot be opened is a different error from one with bad content, and callers
        // can tell them apart by type.
        EXPECT_THROW(graphic->LoadFromFile(folder.path(std::string("missing") + kind.extension)), EFOpenError);
    }
}

// Damage behind a valid header draws what comes before it and never raises.
TEST(PictureFormats, TruncatedAndCorruptFilesDrawTheRowsBeforeTheDamage) {
    // Noisy pictures, so that the data of the rows spreads through the file.
    Rgba picture = Gradients(120, 90, true);
    uint32_t noise = 1;
    for (uint8_t& byte : picture.bytes) {
        // Unsigned arithmetic wraps by definition, so the fixed seed gives the same noise on each
        // run. The bits are taken from 16 upwards because the low bits of such a generator repeat
        // quickly.
        noise = noise * 1103515245u + 12345u;
        // Changes at most the low six bits, so the top two bits of the gradient remain in each
        // byte, alpha included.
        byte = static_cast<uint8_t>(byte ^ ((noise >> 16) & 0x3F));
    }
    Rgba opaque = picture;
    // Alpha is the fourth byte of a pixel, hence offsets 3, 7, 11 and so on.
    for (size_t i = 3; i < opaque.bytes.size(); i += 4) opaque.bytes[i] = 255;
    GifFrame frame = Frame(0, 0, 120, 90);
    for (GifPixelType& index : frame.indices) {
        noise = noise * 1103515245u + 12345u;
        index = static_cast<GifPixelType>((noise >> 16) & 15);
    }
    const struct {
        const char* name;
        const char* extension;
        std::string bytes;
        // Zero skips the pixel comparison: an interlaced file spreads its early data over the
        // whole height, so no block of top rows is complete. Twenty of 90 rows is a cautious claim
        // when two thirds of the data is there.
        int rowsIntact;  // rows at the top that still match the whole file's decode
    } cases[] = {
        {"png", ".png", EncodePng(picture, {PNG_COLOR_TYPE_RGB_ALPHA, 8}), 20},
        {"png interlaced", ".png", EncodePng(picture, {PNG_COLOR_TYPE_RGB_ALPHA, 8, true}), 0},
        {"gif", ".gif", EncodeGif(120, 90, GifColours(), {frame}), 20},
        {"webp lossless", ".webp", EncodeWebP(opaque, true, false), 0},
        {"webp lossy", ".webp", EncodeWebP(opaque, false, false), 20},
    };
    const TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const FormatCase whole{c.name, c.extension, c.bytes, 0};
        const PixelBuffer reference = OverBackground(DecodeReference(whole), kBackground);
        const size_t size = c.bytes.size();
        std::string corrupt = c.bytes;
        // Flips bits in every seventh byte of the last third, sparing the final four bytes. XOR
        // with a non-zero value changes the byte each time. With 900 bytes the damage starts at
        // 600 and stays below 896.
        for (size_t i = size * 2 / 3; i < size - 4; i += 7) corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
        for (const std::string& bytes : {c.bytes.substr(0, size * 2 / 3), c.bytes.substr(0, size / 3), corrupt}) {
            std::unique_ptr<TGraphic> graphic;
            // The assignment sits inside the macro and the pointer outside it, so the graphic
            // outlives the check and can be drawn.
            ASSERT_NO_THROW(graphic = LoadThroughKinds(folder, bytes, c.extension));
            EXPECT_EQ(graphic->Width(), reference.Width());
            PixelBuffer screen(reference.Width(), reference.Height(), kBackground);
            EXPECT_NO_THROW(graphic->Draw(screen, Whole(screen), Whole(screen)));
            // Lets the two-thirds cut and the full-length corrupt file through and leaves out the
            // one-third cut: of 900 bytes, 600 and 900 exceed 450 but 300 does not.
            if (c.rowsIntact > 0 && bytes.size() > size / 2) {
                EXPECT_LE(MaxDifference(screen, reference, Rect(0, 0, 120, c.rowsIntact)), 1)
                    << bytes.size() << " of " << size;
            }
        }
    }
}

TEST(PictureFormats, TheRawExifAndColourProfileAreKeptForLaterSteps) {
    const Rgba picture = Gradients(4, 4, false);
    // PNG: eXIf and iCCP chunks written by libpng.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::string bytes;
    png_set_write_fn(png, &bytes, PngWriteData, PngFlush);
    png_set_IHDR(png, info, 4, 4, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // A minimal big-endian TIFF block: the MM mark, the number 42, the first directory at offset
    // 8, and an entry count of 0 there.
    png_byte exif[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    png_set_eXIf_1(png, info, sizeof exif, exif);
    png_write_info(png, info);
    png_byte row[4] = {1, 2, 3, 4};
    for (int y = 0; y < 4; ++y) png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    TPngImage image;
    image.LoadFromBytes(bytes);
    // The length is given explicitly because the block contains zero bytes; read as a C string it
    // would end after MM.
    EXPECT_EQ(image.Exif(), std::string(reinterpret_cast<const char*>(exif), sizeof exif));
    EXPECT_EQ(image.IccProfile(), "");

    // WebP: EXIF chunk added by the muxer.
    const std::string still = EncodeWebP(picture, true, false);
    const WebPData source{reinterpret_cast<const uint8_t*>(still.data()), still.size()};
    // The 1 asks the muxer to copy its input, as it does for the chunk below, so the mux does not
    // depend on the source buffers.
    WebPMux* mux = WebPMuxCreate(&source, 1);
    const WebPData chunk{exif, sizeof exif};
    WebPMuxSetChunk(mux, "EXIF", &chunk, 1);
    WebPData assembled;
    WebPMuxAssemble(mux, &assembled);
    TWebPImage webp;
    // Copied into a string here, ahead of WebPDataClear, which frees the buffer that
    // WebPMuxAssemble allocated.
    webp.LoadFromBytes(std::string(reinterpret_cast<const char*>(assembled.bytes), assembled.size));
    EXPECT_EQ(webp.Exif(), std::string(reinterpret_cast<const char*>(exif), sizeof exif));
    EXPECT_EQ(webp.Width(), 4);
    WebPDataClear(&assembled);
    WebPMuxDelete(mux);
}

}  // namespace

namespace {

// Found by the GIF fuzzer: a few bytes describe an interlaced frame far larger than
// the screen; only the part on the screen is kept while the passes are read.
TEST(PictureFormats, AnInterlacedGifFrameFarLargerThanTheScreenDrawsItsVisiblePart) {
    std::string bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, GifWriteData, &error);
    const std::vector<GifColorType> colours = GifColours();
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    EGifPutScreenDesc(gif, 8, 8, 8, 0, map);
    // 65535 is the largest side a GIF can state. Keeping the full frame would take 65535 * 65535,
    // about 4.29 billion indices, which is also more than a signed 32-bit int holds. The null map
    // makes the frame use the global colours.
    EGifPutImageDesc(gif, 0, 0, 65535, 65535, true, nullptr);
    std::vector<GifPixelType> line(65535);
    // On the 8-pixel screen, column x therefore shows colour x, which the check on row 0 relies
    // on.
    for (size_t x = 0; x < line.size(); ++x) line[x] = static_cast<GifPixelType>(x % 16);
    // Rows 0 and 8 of the first pass, then the data ends (giflib writes out the codes
    // of a row once more follow).
    EGifPutLine(gif, line.data(), 65535);
    // Frame row 8 lies just below the screen's rows 0 to 7, so this line changes nothing visible.
    EGifPutLine(gif, line.data(), 65535);
    EGifCloseFile(gif, &error);
    // EGifPutScreenDesc makes its own copy of the map, so this one is still the test's to free.
    GifFreeMapObject(map);

    TGIFImage picture;
    picture.LoadFromBytes(bytes);
    ASSERT_EQ(picture.Width(), 8);
    PixelBuffer screen(8, 8, kBackground);
    picture.Draw(screen, Whole(screen), Whole(screen));
    // The data ends inside the first pass: nothing but the first row came.
    for (int x = 0; x < 8; ++x) {
        const GifColorType& c = colours[static_cast<size_t>(x)];
        EXPECT_EQ(screen.Pixel(x, 0), picture_support::Pixel(c.Red, c.Green, c.Blue)) << x;
        // Row 4 belongs to the second pass, rows 2 and 6 to the third and the odd rows to the
        // fourth. None of those passes was written, so the background must remain.
        for (int y = 1; y < 8; ++y) EXPECT_EQ(screen.Pixel(x, y), kBackground) << x << "," << y;
    }
}

// The visible part of an interlaced frame that starts right of the canvas's left
// edge, enlarged so that the columns drawn start inside the frame, against the
// library's full decode drawn the same way.
TEST(PictureFormats, AnInterlacedGifFrameKeepsItsColumnsWhenItsVisiblePartStartsInsideIt) {
    // The frame covers canvas columns 5 to 34 and rows 3 to 26, and its local map and transparent
    // index 4 are in play along with the interlacing.
    const std::string bytes = EncodeGif(40, 30, GifColours(), {LocalColoursFrame(5, 3, 30, 24, true)});
    TGIFImage picture;
    picture.LoadFromBytes(bytes);
    TBitmap full(OverBackground(DecodeGifReference(bytes), kBackground));
    // In the first rectangle 40 columns become 160 pixels, a scale of 4, so buffer column 0 shows
    // canvas column 60 / 4 = 15, which is column 10 of the frame. The second starts at 37 / 4 =
    // 9.25 and the third, at scale 8, at 12.5, so these begin partway through a source pixel.
    for (const TRect& destination : {Rect(-60, -20, 100, 100), Rect(-37, 0, 123, 90), Rect(-100, -60, 220, 180)}) {
        PixelBuffer drawn(64, 48, kBackground), expected(64, 48, kBackground);
        picture.Draw(drawn, destination, Whole(drawn));
        full.Draw(expected, destination, Whole(expected));
        EXPECT_LE(MaxDifference(drawn, expected), 2) << destination.Left << "," << destination.Top;
    }
}

}  // namespace
