// The HEIF reader's limits: the most pixels a picture may claim, and the memory its
// decode may take, checked before anything is decoded. Pictures near the real limits
// take too long to encode, so these files claim sizes their coded data does not
// have (a grid's header states its size and its tiles' apart from what the tiles
// hold), or real small pictures are held to a lowered budget.
#include "base/SysUtils.h"
#include "picture/Heif.h"

#include "tests/unit/CountingSink.h"
#include "tests/unit/HeifFormats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

using namespace heif_formats;

uint32_t ReadBig(const std::string& bytes, size_t at, int length) {
    uint32_t value = 0;
    for (int i = 0; i < length; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

void WriteBig(std::string& bytes, size_t at, int length, uint32_t value) {
    for (int i = 0; i < length; ++i) bytes[at + i] = static_cast<char>(value >> (8 * (length - 1 - i)));
}

// A grid written by libheif with the sizes it claims changed: the picture's (the
// grid's ImageGrid header and its size box) and its tiles' (the one size box libheif
// writes for them all). The coded tiles stay as they are.
std::string GridClaiming(std::string bytes, uint32_t width, uint32_t height, uint32_t tileWidth, uint32_t tileHeight) {
    heif_context* context = heif_context_alloc();
    Check(heif_context_read_from_memory_without_copy(context, bytes.data(), bytes.size(), nullptr), "read");
    heif_image_handle* handle = nullptr;
    Check(heif_context_get_primary_image_handle(context, &handle), "primary");
    heif_image_tiling tiling{};
    Check(heif_image_handle_get_image_tiling(handle, 0, &tiling), "tiling");
    heif_image_handle_release(handle);
    heif_context_free(context);

    int grids = 0, tiles = 0;
    for (size_t at = bytes.find("ispe"); at != std::string::npos; at = bytes.find("ispe", at + 1)) {
        const uint32_t w = ReadBig(bytes, at + 8, 4), h = ReadBig(bytes, at + 12, 4);
        if (w == tiling.image_width && h == tiling.image_height) {
            WriteBig(bytes, at + 8, 4, width);
            WriteBig(bytes, at + 12, 4, height);
            ++grids;
        } else if (w == tiling.tile_width && h == tiling.tile_height) {
            WriteBig(bytes, at + 8, 4, tileWidth);
            WriteBig(bytes, at + 12, 4, tileHeight);
            ++tiles;
        }
    }
    // The ImageGrid header in the idat box: version, flags (0: 16-bit sizes), rows
    // and columns less one, width, height.
    const size_t grid = bytes.find("idat") + 4;
    if (grids != 1 || tiles != 1 || grid < 4 || bytes[grid + 1] != 0 ||
        ReadBig(bytes, grid + 4, 2) != tiling.image_width || ReadBig(bytes, grid + 6, 2) != tiling.image_height ||
        width > 0xFFFF || height > 0xFFFF)
        throw std::runtime_error("the grid is not as libheif writes it");
    WriteBig(bytes, grid + 4, 2, width);
    WriteBig(bytes, grid + 6, 2, height);
    return bytes;
}

// A grid of 2 x `rows` tiles of 64 x 64.
std::string SmallGrid(int rows = 2) {
    HeifForm form;
    form.tileWidth = form.tileHeight = 64;
    return EncodeHeif(picture_formats::Gradients(128, 64 * rows, false), form);
}

// Whether reading the file raises the reader's error, keeping the picture held before.
bool Refused(THeifImage& picture, const std::string& bytes) {
    const int width = picture.Width(), height = picture.Height();
    try {
        picture.LoadFromBytes(bytes);
    } catch (const EInvalidGraphic& error) {
        EXPECT_STREQ(error.what(), "HEIF イメージが不正です");
        EXPECT_EQ(picture.Width(), width);
        EXPECT_EQ(picture.Height(), height);
        return true;
    }
    return false;
}

// A grid claiming more than 2^28 pixels is refused as it is read; one of exactly
// 2^28 is read (and, needing more than the memory budget for the rows of its tiles
// held at once, draws nothing: nothing is decoded for it). libheif holds the tiles to the same
// limit: tiles claiming more are refused, however small the grid.
TEST(HeifLimits, AGridClaimingMoreThanThePixelLimitIsRefusedAsItIsRead) {
    const std::string grid = SmallGrid();
    const struct {
        uint32_t width, height, tileWidth, tileHeight;
        bool refused;
    } cases[] = {
        {32768, 8193, 16384, 4097, true},    // 2^28 + 32768 pixels in 2 x 2 tiles
        {8193, 32768, 4097, 16384, true},    // the same on end
        {65535, 65535, 32768, 32768, true},  // as far as the header goes
        {128, 128, 16384, 16385, true},      // tiles of 2^28 + 16384
        {32768, 8192, 16384, 4096, false},   // 2^28
        {8192, 32768, 4096, 16384, false},
    };
    THeifImage picture;
    picture.LoadFromBytes(grid);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string claiming = GridClaiming(grid, c.width, c.height, c.tileWidth, c.tileHeight);
        EXPECT_EQ(Refused(picture, claiming), c.refused);
        if (c.refused) continue;
        EXPECT_EQ(picture.Width(), static_cast<int>(c.width));
        EXPECT_EQ(picture.Height(), static_cast<int>(c.height));
        CountingSink sink;
        picture.Decode(sink, 1920, 1080);
        EXPECT_EQ(sink.begun, 0);
        EXPECT_EQ(sink.rows, 0);
        picture.LoadFromBytes(grid);
    }
}

// The memory check of a grid is of the rows of its tiles held at once (three of
// 8-bit opaque tiles: the one going down the rows and two decoding after it), each
// counted as a row decoded into colours, against the 512 MB budget. Four rows of two
// tiles of 8192 x 2428 coded 4:2:0 take 3 x 2 x 8192 x 2428 x (1.5 + 3) bytes, just
// over 512 MB, of 8192 x 2427 just under. Rows over the budget are not decoded: the
// file is read and draws nothing. Rows within it are: these tiles' coded data are not
// of the size they claim, which the decode finds, and the file is refused.
TEST(HeifLimits, TheRowsOfTilesHeldAtOnceOverTheMemoryBudgetAreNotDecoded) {
    const std::string grid = SmallGrid(4);
    const struct {
        uint32_t width, height, tileWidth, tileHeight;
        bool decoded;
    } cases[] = {
        {16384, 4 * 2428, 8192, 2428, false},
        // The whole picture would take a third more than the budget.
        {16384, 4 * 2427, 8192, 2427, true},
    };
    THeifImage picture;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tileWidth) + " x " + std::to_string(c.tileHeight) + " tiles");
        const std::string claiming = GridClaiming(grid, c.width, c.height, c.tileWidth, c.tileHeight);
        ASSERT_EQ(Refused(picture, claiming), c.decoded);
        if (c.decoded) continue;
        EXPECT_EQ(picture.Width(), static_cast<int>(c.width));
        CountingSink sink;
        picture.Decode(sink, 1920, 1080);
        EXPECT_EQ(sink.begun, 0);
        EXPECT_EQ(sink.rows, 0);
    }
}

// The memory a decode takes, as the budget counts it: libheif's planes (chroma as
// coded, alpha beside them) and the red, green and blue (and alpha) made of them, for
// one coded picture whole or each row of a grid's tiles held at once. A picture whose decode fits
// the budget exactly is drawn whole; one byte less and it draws nothing.
TEST(HeifLimits, APictureDrawsWithinTheBudgetToTheByteAndNothingBeyond) {
    const auto single = [](heif_compression_format format, bool alpha, int bits) {
        HeifForm form;
        form.format = format;
        form.alpha = alpha;
        form.bits = bits;
        return EncodeHeif(picture_formats::Gradients(64, 48, alpha), form);
    };
    const struct {
        const char* what;
        std::string bytes;
        long need;
    } cases[] = {
        // 64 x 48 pixels: 3072 x (1.5 + 3).
        {"HEIC", single(heif_compression_HEVC, false, 8), 13824},
        {"AVIF", single(heif_compression_AV1, false, 8), 13824},
        // 3072 x (1.5 + 1 + 4).
        {"HEIC with alpha", single(heif_compression_HEVC, true, 8), 19968},
        // 3072 x 2 x (1.5 + 3).
        {"10-bit HEIC", single(heif_compression_HEVC, false, 10), 27648},
        // Both rows of two tiles of 64 x 64 are held at once: 16384 x (1.5 + 3).
        {"grid", SmallGrid(), 73728},
        // Three of four rows: 24576 x (1.5 + 3).
        {"taller grid", SmallGrid(4), 110592},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const long budget : {c.need, c.need - 1}) {
            SCOPED_TRACE(budget);
            const THeifImage::MemoryBudget lowered(budget);
            THeifImage picture;
            picture.LoadFromBytes(c.bytes);
            const bool within = budget == c.need;
            // Twice: the first drawing takes the decode made while the file was read.
            for (int drawing = 0; drawing < 2; ++drawing) {
                CountingSink sink;
                picture.Decode(sink, picture.Width(), picture.Height());
                EXPECT_EQ(sink.begun, within ? 1 : 0);
                EXPECT_EQ(sink.rows, within ? picture.Height() : 0);
            }
        }
    }
}

}  // namespace
