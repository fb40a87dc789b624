#include "picture/Png.h"

#include "base/SysUtils.h"
#include "base/Texts.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include <png.h>

// libpng reports a fatal error by a longjmp to the setjmp of the running call. Each
// library call has a small wrapper that holds no object with a destructor, so
// nothing of C++ is skipped, and the error becomes a return value.
namespace {

struct Source {
    const png_byte* data;
    size_t size;
    size_t offset;
};

// Past the end of the data the source supplies zeros for a while, which no PNG
// stream can go on with: libpng reads a whole chunk's data at once, and the rows
// of a truncated chunk are decoded up to the damage this way.
constexpr size_t kZerosAfterEnd = 64 * 1024;

// libpng allocates an ancillary chunk's claimed length before reading its data and
// only warns when it is beyond its limit: a few bytes could ask for gigabytes. Its
// allocations go through these, which refuse anything above the largest row libpng
// needs (a million pixels of 16-bit RGBA); the chunk is then skipped.
constexpr png_alloc_size_t kMaxAllocation = 32 * 1024 * 1024;

png_voidp Allocate(png_structp, png_alloc_size_t size) { return size > kMaxAllocation ? nullptr : std::malloc(size); }
void Release(png_structp, png_voidp block) { std::free(block); }

void ReadData(png_structp png, png_bytep out, size_t count) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    if (count > source->size + kZerosAfterEnd - source->offset) png_error(png, "truncated");
    const size_t copied = source->offset < source->size ? std::min(count, source->size - source->offset) : 0;
    std::memcpy(out, source->data + source->offset, copied);
    std::memset(out + copied, 0, count - copied);
    source->offset += count;
}

void ErrorExit(png_structp png, png_const_charp) { png_longjmp(png, 1); }
// Damaged ancillary chunks are dropped without a word.
void Warning(png_structp, png_const_charp) {}

bool ReadInfo(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_info(png, info);
    return true;
}

// The screen's gamma as libpng takes it for sRGB, and the least difference of a
// file's gamma from it that libpng corrects.
constexpr double kScreenGamma = 2.2;
constexpr double kGammaThreshold = 0.05;

// The exponent that takes a 16-bit file's samples to the screen, or 0 when the file
// needs none. libpng's own 16-to-8-bit gamma table looks at the top bits of a sample
// alone and draws the darkest shades of such a file black, so these are corrected
// here at 16 bits.
double SixteenBitGammaExponent(png_structp png, png_infop info, bool gammaCorrected) {
    double gamma = 0;
    if (!gammaCorrected || png_get_bit_depth(png, info) != 16 || !png_get_gAMA(png, info, &gamma) || gamma <= 0)
        return 0;
    if (std::fabs(gamma * kScreenGamma - 1) < kGammaThreshold) return 0;
    return 1 / (gamma * kScreenGamma);
}

// Asks for 8-bit BGR or straight BGRA rows whatever the file stores, or 16-bit ones
// (big-endian, as the file holds them) when the gamma is corrected here; returns the
// channels of a row, 0 on error.
int ConfigureRows(png_structp png, png_infop info, bool gammaCorrected, bool sixteenBits) {
    if (setjmp(png_jmpbuf(png))) return 0;
    png_set_expand(png);  // palette to colours, small greys to bytes, tRNS to alpha
    if (!sixteenBits) png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    double gamma = 0;
    if (gammaCorrected && !sixteenBits && png_get_gAMA(png, info, &gamma)) png_set_gamma(png, PNG_DEFAULT_sRGB, gamma);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_channels(png, info);
}

// 16-bit rows to 8 bits: the colours through the gamma table, alpha scaled as
// libpng scales it.
class SixteenBitRows {
public:
    SixteenBitRows(double exponent, int channels) : channels_(channels), table_(65536) {
        for (size_t v = 0; v < table_.size(); ++v)
            table_[v] = static_cast<uint8_t>(std::lround(255 * std::pow(static_cast<double>(v) / 65535, exponent)));
    }
    void Reduce(const png_byte* in, uint8_t* out, int count) const {
        for (int i = 0; i < count * channels_; ++i, in += 2) {
            const unsigned value = static_cast<unsigned>(in[0]) << 8 | in[1];
            out[i] = i % channels_ < 3 ? table_[value] : static_cast<uint8_t>((value * 255 + 32895) >> 16);
        }
    }

private:
    int channels_;
    std::vector<uint8_t> table_;
};

bool ReadRow(png_structp png, png_bytep row) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_row(png, row, nullptr);
    return true;
}

// One reading of a PNG held in memory, released on every path.
class Reader {
public:
    explicit Reader(std::string_view data) : source_{reinterpret_cast<const png_byte*>(data.data()), data.size(), 0} {
        png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, ErrorExit, Warning, nullptr, Allocate, Release);
        if (png_) info_ = png_create_info_struct(png_);
        if (info_) png_set_read_fn(png_, &source_, ReadData);
    }
    ~Reader() { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Reads everything before the pixels; false when the data is no PNG.
    bool ReadHeader() { return info_ && ReadInfo(png_, info_); }
    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }

private:
    Source source_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

void Premultiply(uint8_t* pixels, int count) {
    for (int i = 0; i < count; ++i, pixels += 4) {
        const unsigned alpha = pixels[3];
        if (alpha == 255) continue;
        for (int c = 0; c < 3; ++c) pixels[c] = static_cast<uint8_t>((pixels[c] * alpha + 127) / 255);
    }
}

void DecodeInto(std::string_view data, RowSink& sink, bool gammaCorrected) {
    Reader reader(data);
    if (!reader.ReadHeader()) return;
    png_structp png = reader.Png();
    png_infop info = reader.Info();
    const double exponent = SixteenBitGammaExponent(png, info, gammaCorrected);
    const int channels = ConfigureRows(png, info, gammaCorrected, exponent > 0);
    if (channels != 3 && channels != 4) return;
    std::optional<SixteenBitRows> sixteenBits;
    if (exponent > 0) sixteenBits.emplace(exponent, channels);
    const size_t sampleBytes = sixteenBits ? 2 : 1;
    const bool alpha = channels == 4;
    const int width = static_cast<int>(png_get_image_width(png, info));
    const int height = static_cast<int>(png_get_image_height(png, info));
    const TRect needed = sink.Begin(width, height, RowFormat(channels, alpha));
    if (needed.Width() <= 0 || needed.Height() <= 0) return;
    const size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes < static_cast<size_t>(width) * channels * sampleBytes) return;
    const size_t offset = static_cast<size_t>(needed.Left) * channels;
    std::vector<uint8_t> reduced(sixteenBits ? static_cast<size_t>(needed.Width()) * channels : 0);
    auto push = [&](png_bytep row) {
        uint8_t* pixels = row + offset;
        if (sixteenBits) {
            sixteenBits->Reduce(row + offset * 2, reduced.data(), needed.Width());
            pixels = reduced.data();
        }
        if (alpha) Premultiply(pixels, needed.Width());
        sink.PushRow(pixels);
    };

    if (png_get_interlace_type(png, info) == PNG_INTERLACE_NONE) {
        std::vector<png_byte> row(rowBytes);
        for (int y = 0; y < needed.Bottom && !sink.Done(); ++y) {
            if (!ReadRow(png, row.data())) return;
            if (y >= needed.Top) push(row.data());
        }
        return;
    }
    // Every pass of an interlaced picture covers the whole image.
    if (rowBytes > static_cast<size_t>(TPngImage::kMaxDecoderMemory) / static_cast<size_t>(height)) return;
    std::vector<png_byte> image(rowBytes * static_cast<size_t>(height));
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = image.data() + rowBytes * static_cast<size_t>(y);
    // Pass by pass, as png_read_image does, but a drawing that needs no more rows
    // (or is stopped) ends it between rows.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y)
            if (sink.Done() || !ReadRow(png, rows[static_cast<size_t>(y)])) return;
    for (int y = needed.Top; y < needed.Bottom && !sink.Done(); ++y) push(rows[static_cast<size_t>(y)]);
}

}  // namespace

void TPngImage::Load(std::shared_ptr<const FileBytes> file) {
    const std::string_view bytes = file->view();
    Header header;
    {
        const bool signature =
            bytes.size() >= 8 && png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) == 0;
        Reader reader(bytes);
        if (!signature || !reader.ReadHeader()) throw EInvalidGraphic(LoadStr(IDS_INVALID_PNG));
        header.width = static_cast<int>(png_get_image_width(reader.Png(), reader.Info()));
        header.height = static_cast<int>(png_get_image_height(reader.Png(), reader.Info()));
        png_uint_32 exifSize = 0;
        png_bytep exifData = nullptr;
        if (png_get_eXIf_1(reader.Png(), reader.Info(), &exifSize, &exifData) && exifData)
            header.exif.assign(reinterpret_cast<const char*>(exifData), exifSize);
        png_charp name = nullptr;
        int compression = 0;
        png_bytep profile = nullptr;
        png_uint_32 profileSize = 0;
        if (png_get_iCCP(reader.Png(), reader.Info(), &name, &compression, &profile, &profileSize) && profile)
            header.iccProfile.assign(reinterpret_cast<const char*>(profile), profileSize);
    }
    Hold(std::move(file), std::move(header));
}

void TPngImage::Decode(RowSink& sink, int, int) const {
    if (Data()) DecodeInto(Data()->view(), sink, ColourTransform() == nullptr);
}
