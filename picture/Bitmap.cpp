#include "picture/Bitmap.h"

#include "base/SysUtils.h"
#include "base/Texts.h"
#include "picture/FileBytes.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kRgb = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kCoreHeaderSize = 12;
constexpr uint32_t kInfoHeaderSize = 40;

[[noreturn]] void Invalid() { throw EInvalidGraphic(LoadStr(IDS_INVALID_BITMAP)); }

// Little-endian fields of the file, each read only when it lies inside the file.
class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool Has(size_t offset, size_t length) const { return offset <= bytes_.size() && length <= bytes_.size() - offset; }
    uint8_t Byte(size_t offset) const { return static_cast<uint8_t>(bytes_[offset]); }
    uint16_t U16(size_t offset) const {
        if (!Has(offset, 2)) Invalid();
        return static_cast<uint16_t>(Byte(offset) | Byte(offset + 1) << 8);
    }
    uint32_t U32(size_t offset) const {
        if (!Has(offset, 4)) Invalid();
        return static_cast<uint32_t>(Byte(offset)) | static_cast<uint32_t>(Byte(offset + 1)) << 8 |
               static_cast<uint32_t>(Byte(offset + 2)) << 16 | static_cast<uint32_t>(Byte(offset + 3)) << 24;
    }
    int32_t S32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }

private:
    std::string_view bytes_;
};

// The palette follows the header (and the bit masks of an info header); a short or
// missing palette leaves the other entries black, and a file without any entries
// gets a grey ramp so that the picture stays visible.
void ReadPalette(const Reader& reader, size_t start, size_t end, size_t entrySize, uint32_t used,
                 BitmapPixels& pixels) {
    const uint32_t possible = 1u << pixels.bitsPerPixel;
    const uint32_t wanted = (used == 0 || used > possible) ? possible : used;
    uint32_t read = 0;
    for (; read < wanted; ++read) {
        const size_t at = start + read * entrySize;
        if (at + entrySize > end || !reader.Has(at, entrySize)) break;
        pixels.palette[read] = static_cast<uint32_t>(reader.Byte(at + 2)) << 16 |
                               static_cast<uint32_t>(reader.Byte(at + 1)) << 8 | reader.Byte(at);
    }
    if (read == 0)
        for (uint32_t index = 0; index < possible; ++index) {
            const uint32_t grey = index * 255 / (possible - 1);
            pixels.palette[index] = grey << 16 | grey << 8 | grey;
        }
}

// Runs of RLE8 or RLE4 data, expanded to one palette index a pixel, rows from the
// bottom up to the last row the data reaches (a few bytes may claim millions of
// pixels; the rows above are index 0 throughout). Runs and absolute blocks that go
// past the end of a row are cut off there; the picture ends at an end-of-bitmap
// code, at the last row, or where the data ends.
std::vector<uint8_t> ExpandRle(std::string_view bytes, size_t offset, int width, int height, bool fourBits) {
    std::vector<uint8_t> indexes;
    const auto put = [&](int x, int rowFromBottom, uint8_t index) {
        const size_t at = static_cast<size_t>(rowFromBottom) * static_cast<size_t>(width) + static_cast<size_t>(x);
        if (at >= indexes.size()) indexes.resize((static_cast<size_t>(rowFromBottom) + 1) * static_cast<size_t>(width));
        indexes[at] = index;
    };
    const auto byteAt = [&](size_t at) { return static_cast<uint8_t>(bytes[at]); };
    size_t at = offset;
    int x = 0;
    int y = 0;
    while (y < height && at + 2 <= bytes.size()) {
        const uint8_t count = byteAt(at);
        const uint8_t value = byteAt(at + 1);
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count && x < width; ++i, ++x)
                put(x, y, fourBits ? static_cast<uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F) : value);
            continue;
        }
        switch (value) {
        case 0:  // end of line
            x = 0;
            ++y;
            break;
        case 1:  // end of bitmap
            return indexes;
        case 2:  // move right and up
            if (at + 2 > bytes.size()) return indexes;
            x = std::min(x + byteAt(at), width);  // past the row end is all the same
            y += byteAt(at + 1);
            at += 2;
            break;
        default: {  // `value` pixels stored as they are, padded to a 16-bit boundary
            const size_t length = fourBits ? (value + 1u) / 2 : value;
            for (int i = 0; i < value; ++i) {
                const size_t source = at + (fourBits ? i / 2 : i);
                if (source >= bytes.size()) return indexes;
                const uint8_t byte = byteAt(source);
                if (x < width) {
                    put(x, y, fourBits ? static_cast<uint8_t>(i % 2 == 0 ? byte >> 4 : byte & 0x0F) : byte);
                    ++x;
                }
            }
            at += (length + 1) & ~size_t{1};
            break;
        }
        }
    }
    return indexes;
}

// One colour channel of a masked pixel, scaled to 8 bits.
class MaskedChannel {
public:
    explicit MaskedChannel(uint32_t mask) : mask_(mask) {
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift_;
        }
        maximum_ = mask;
    }
    uint32_t operator()(uint32_t value) const {
        if (maximum_ == 0) return 0;
        const uint64_t level = (value & mask_) >> shift_;
        return static_cast<uint32_t>((level * 255 + maximum_ / 2) / maximum_);
    }

private:
    uint32_t mask_;
    int shift_ = 0;
    uint64_t maximum_ = 0;
};

BitmapPixels ParseBitmap(std::shared_ptr<const FileBytes> file) {
    const std::string_view bytes = file->view();
    const Reader reader(bytes);
    if (bytes.size() < kFileHeaderSize + 4 || bytes[0] != 'B' || bytes[1] != 'M') Invalid();
    const uint32_t dataOffset = reader.U32(10);
    const uint32_t headerSize = reader.U32(kFileHeaderSize);
    const size_t header = kFileHeaderSize;

    BitmapPixels pixels;
    int64_t width = 0;
    int64_t height = 0;
    uint32_t compression = kRgb;
    uint32_t colorsUsed = 0;
    size_t paletteEntrySize = 4;
    size_t paletteStart = header + headerSize;
    if (headerSize == kCoreHeaderSize) {
        width = reader.U16(header + 4);
        height = reader.U16(header + 6);
        pixels.bitsPerPixel = reader.U16(header + 10);
        paletteEntrySize = 3;
    } else if (headerSize == kInfoHeaderSize || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
               headerSize == 124) {
        width = reader.S32(header + 4);
        height = reader.S32(header + 8);
        pixels.bitsPerPixel = reader.U16(header + 14);
        compression = reader.U32(header + 16);
        colorsUsed = reader.U32(header + 32);
        if (compression == kBitFields || compression == kAlphaBitFields) {
            // An info header is followed by the masks; the later headers hold them.
            // The alpha mask is of no use on screen: pixels are opaque.
            pixels.masks = {reader.U32(header + 40), reader.U32(header + 44), reader.U32(header + 48)};
            if (headerSize == kInfoHeaderSize) paletteStart += compression == kBitFields ? 12 : 16;
        }
    } else {
        Invalid();
    }

    if (height < 0) {
        pixels.bottomUp = false;
        height = -height;
    }
    if (width <= 0 || height <= 0 || width > TBitmap::kMaxSide || height > TBitmap::kMaxSide) Invalid();
    pixels.width = static_cast<int>(width);
    pixels.height = static_cast<int>(height);
    if (dataOffset < paletteStart || dataOffset >= bytes.size()) Invalid();
    pixels.offset = dataOffset;
    pixels.file = file;

    const int bits = pixels.bitsPerPixel;
    const bool rle = compression == kRle8 || compression == kRle4;
    if (rle) {
        if ((compression == kRle8 && bits != 8) || (compression == kRle4 && bits != 4) || !pixels.bottomUp) Invalid();
        if (width * height > TBitmap::kMaxRlePixels) Invalid();
    } else if (compression == kBitFields || compression == kAlphaBitFields) {
        if (bits != 16 && bits != 32) Invalid();
    } else if (compression != kRgb) {
        Invalid();
    }
    switch (bits) {
    case 1:
    case 4:
    case 8:
        if (headerSize == kCoreHeaderSize && compression != kRgb) Invalid();
        ReadPalette(reader, paletteStart, dataOffset, paletteEntrySize, colorsUsed, pixels);
        pixels.form = BitmapPixels::Form::Indexed;
        break;
    case 16:
        if (compression == kRgb) pixels.masks = {0x7C00, 0x03E0, 0x001F};
        pixels.form = BitmapPixels::Form::Masked16;
        break;
    case 24:
        if (compression != kRgb) Invalid();
        pixels.form = BitmapPixels::Form::Blue24;
        break;
    case 32:
        if (compression == kRgb) pixels.masks = {0xFF0000, 0x00FF00, 0x0000FF};
        pixels.form = pixels.masks == std::array<uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF}
                          ? BitmapPixels::Form::Blue32
                          : BitmapPixels::Form::Masked32;
        break;
    default: Invalid();
    }

    if (rle) {
        pixels.expanded = std::make_shared<const std::vector<uint8_t>>(
            ExpandRle(bytes, dataOffset, pixels.width, pixels.height, compression == kRle4));
        pixels.offset = 0;
        pixels.stride = static_cast<size_t>(pixels.width);
        pixels.bitsPerPixel = 8;
        return pixels;
    }
    // Every row must lie inside the file (the last one may lack its padding).
    const uint64_t rowBits = static_cast<uint64_t>(width) * static_cast<uint64_t>(bits);
    pixels.stride = static_cast<size_t>((rowBits + 31) / 32 * 4);
    const uint64_t needed =
        static_cast<uint64_t>(pixels.stride) * static_cast<uint64_t>(height - 1) + (rowBits + 7) / 8;
    if (needed > bytes.size() - dataOffset) Invalid();
    return pixels;
}

// Pixels of row y (counted from the top), columns [begin, end), as blue, green, red
// bytes: `channels` bytes a pixel. Points into the file where it can, otherwise
// into `scratch`.
const uint8_t* RowBytes(const BitmapPixels& pixels, int y, int begin, int end, std::vector<uint32_t>& scratch,
                        int& channels) {
    if (pixels.form == BitmapPixels::Form::Buffer) {
        channels = 4;
        return reinterpret_cast<const uint8_t*>(pixels.buffer->Row(y) + begin);
    }
    const size_t storedRow = static_cast<size_t>(pixels.bottomUp ? pixels.height - 1 - y : y);
    // Rows of an RLE picture above the last one its data reached: index 0 throughout.
    if (pixels.expanded && storedRow * pixels.stride >= pixels.expanded->size()) {
        channels = 4;
        scratch.assign(static_cast<size_t>(end - begin), pixels.palette[0]);
        return reinterpret_cast<const uint8_t*>(scratch.data());
    }
    const uint8_t* row = pixels.expanded ? pixels.expanded->data() + storedRow * pixels.stride
                                         : pixels.file->data() + pixels.offset + storedRow * pixels.stride;
    switch (pixels.form) {
    case BitmapPixels::Form::Blue24: channels = 3; return row + static_cast<size_t>(begin) * 3;
    case BitmapPixels::Form::Blue32: channels = 4; return row + static_cast<size_t>(begin) * 4;
    default: break;
    }
    channels = 4;
    scratch.resize(static_cast<size_t>(end - begin));
    uint32_t* out = scratch.data();
    if (pixels.form == BitmapPixels::Form::Indexed) {
        const int bits = pixels.bitsPerPixel;
        const uint32_t indexMask = (1u << bits) - 1;
        for (int x = begin; x < end; ++x) {
            const size_t bitOffset = static_cast<size_t>(x) * static_cast<size_t>(bits);
            const int shift = 8 - bits - static_cast<int>(bitOffset % 8);
            *out++ = pixels.palette[(row[bitOffset / 8] >> shift) & indexMask];
        }
    } else {
        const MaskedChannel red(pixels.masks[0]), green(pixels.masks[1]), blue(pixels.masks[2]);
        const size_t bytesPerPixel = static_cast<size_t>(pixels.bitsPerPixel / 8);
        for (int x = begin; x < end; ++x) {
            const uint8_t* at = row + static_cast<size_t>(x) * bytesPerPixel;
            uint32_t value = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8;
            if (bytesPerPixel == 4) value |= static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
            *out++ = red(value) << 16 | green(value) << 8 | blue(value);
        }
    }
    return reinterpret_cast<const uint8_t*>(scratch.data());
}

// The channel count the rows of these pixels come in.
int ChannelsOf(const BitmapPixels& pixels) { return pixels.form == BitmapPixels::Form::Blue24 ? 3 : 4; }

}  // namespace

TBitmap::TBitmap(PixelBuffer pixels) {
    auto shared = std::make_shared<BitmapPixels>();
    shared->form = BitmapPixels::Form::Buffer;
    shared->width = pixels.Width();
    shared->height = pixels.Height();
    shared->buffer = std::make_shared<const PixelBuffer>(std::move(pixels));
    if (shared->width > 0 && shared->height > 0) pixels_ = std::move(shared);
}

void TBitmap::LoadFromFile(const std::string& path) { Load(FileBytes::Read(path)); }

void TBitmap::LoadFromBytes(std::string bytes) { Load(FileBytes::Of(std::move(bytes))); }

void TBitmap::Load(std::shared_ptr<const FileBytes> file) {
    pixels_ = std::make_shared<const BitmapPixels>(ParseBitmap(std::move(file)));
    PictureChanged();
}

std::unique_ptr<TGraphic> TBitmap::Clone() const { return std::make_unique<TBitmap>(*this); }

// A bitmap has no reduced scale of its own: its rows go to the sink as stored.
void TBitmap::Decode(RowSink& sink, int /*drawnWidth*/, int /*drawnHeight*/) const {
    if (!pixels_) return;
    const TRect needed = sink.Begin(pixels_->width, pixels_->height, RowFormat(ChannelsOf(*pixels_)));
    std::vector<uint32_t> scratch;
    int channels = 0;
    for (int y = needed.Top; y < needed.Bottom && !sink.Done(); ++y)
        sink.PushRow(RowBytes(*pixels_, y, needed.Left, needed.Right, scratch, channels));
}

PixelBuffer TBitmap::ToPixels() const {
    if (!pixels_) return PixelBuffer();
    PixelBuffer pixels(pixels_->width, pixels_->height);
    std::vector<uint32_t> scratch;
    for (int y = 0; y < pixels_->height; ++y) {
        int channels = 0;
        const uint8_t* row = RowBytes(*pixels_, y, 0, pixels_->width, scratch, channels);
        uint32_t* out = pixels.Row(y);
        for (int x = 0; x < pixels_->width; ++x, row += channels)
            out[x] = static_cast<uint32_t>(row[2]) << 16 | static_cast<uint32_t>(row[1]) << 8 | row[0];
    }
    return pixels;
}
