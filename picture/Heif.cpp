#include "picture/Heif.h"

#include "base/SysUtils.h"
#include "picture/HeifLibrary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

#include <lcms2.h>

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic("HEIF イメージが不正です"); }

constexpr int kCodecThreads = 2;

// libheif, loaded by the first picture read (see HeifLibrary.h).
const HeifApi& lib() { return HeifLibrary(); }

// A file held in memory, parsed by libheif, with its primary picture; released on
// every path. The bytes must outlive it.
class HeifFile {
public:
    HeifFile(const std::string& bytes) {
        context_ = lib().heif_context_alloc();
        if (!context_) return;
        // Grids are decoded two tiles at a time.
        lib().heif_context_set_max_decoding_threads(context_, 2);
        if (lib().heif_context_read_from_memory_without_copy(context_, bytes.data(), bytes.size(), nullptr).code !=
            heif_error_Ok)
            return;
        lib().heif_context_get_primary_image_handle(context_, &primary_);
    }
    ~HeifFile() {
        if (primary_) lib().heif_image_handle_release(primary_);
        if (context_) lib().heif_context_free(context_);
    }
    HeifFile(const HeifFile&) = delete;
    HeifFile& operator=(const HeifFile&) = delete;

    // Null when the bytes are no HEIF file libheif reads.
    const heif_image_handle* Primary() const { return primary_; }

    // Whether the coded data of the primary picture is in the file: of the picture
    // itself, or of at least one tile of a grid (the tiles that read are shown).
    bool HoldsCodedData() const {
        heif_image_tiling tiling{};
        if (lib().heif_image_handle_get_image_tiling(primary_, 0, &tiling).code != heif_error_Ok) return false;
        if (tiling.num_columns * uint64_t{tiling.num_rows} <= 1)
            return ItemDataReads(lib().heif_image_handle_get_item_id(primary_));
        for (uint32_t row = 0; row < tiling.num_rows; ++row)
            for (uint32_t column = 0; column < tiling.num_columns; ++column) {
                heif_item_id tile = 0;
                if (lib().heif_image_handle_get_grid_image_tile_id(primary_, 0, column, row, &tile).code ==
                        heif_error_Ok &&
                    ItemDataReads(tile))
                    return true;
            }
        return false;
    }

private:
    bool ItemDataReads(heif_item_id item) const {
        uint8_t* data = nullptr;
        size_t size = 0;
        const bool read = lib().heif_item_get_item_data(context_, item, nullptr, &data, &size).code == heif_error_Ok;
        if (data) lib().heif_release_item_data(context_, &data);
        return read && size > 0;
    }

    heif_context* context_ = nullptr;
    heif_image_handle* primary_ = nullptr;
};

// The nclx colour description stored in a colr box, released on every path.
class Nclx {
public:
    // A description with values libheif does not know is reported as an error, yet
    // handed out: it is released like any other and not used.
    explicit Nclx(const heif_image_handle* handle) {
        valid_ = lib().heif_image_handle_get_nclx_color_profile(handle, &nclx_).code == heif_error_Ok;
    }
    ~Nclx() {
        if (nclx_) lib().heif_nclx_color_profile_free(nclx_);
    }
    Nclx(const Nclx&) = delete;
    Nclx& operator=(const Nclx&) = delete;

    const heif_color_profile_nclx* Get() const { return valid_ ? nclx_ : nullptr; }

private:
    heif_color_profile_nclx* nclx_ = nullptr;
    bool valid_ = false;
};

// A decoded picture, released on every path.
struct DecodedImage {
    heif_image* image = nullptr;
    ~DecodedImage() {
        if (image) lib().heif_image_release(image);
    }
};

enum class Transfer { Sdr, Pq, Hlg };

Transfer TransferOf(const heif_color_profile_nclx* nclx) {
    if (!nclx) return Transfer::Sdr;
    if (nclx->transfer_characteristics == heif_transfer_characteristic_ITU_R_BT_2100_0_PQ) return Transfer::Pq;
    if (nclx->transfer_characteristics == heif_transfer_characteristic_ITU_R_BT_2100_0_HLG) return Transfer::Hlg;
    return Transfer::Sdr;
}

// An ICC profile for the colours of an nclx description as the reader pushes them:
// its primaries and white point with the sRGB tone curve. Every SDR transfer is
// taken as sRGB's (phones write sRGB's; BT.709's differs little), and PQ and HLG
// rows are tone-mapped and encoded with sRGB's curve by the reader. Empty when the
// primaries are sRGB's already, or not described.
std::string ProfileOfNclx(const heif_color_profile_nclx* nclx) {
    if (!nclx || nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5 ||
        nclx->color_primaries == heif_color_primaries_unspecified)
        return {};
    const cmsCIExyY white{nclx->color_primary_white_x, nclx->color_primary_white_y, 1.0};
    const cmsCIExyYTRIPLE primaries{{nclx->color_primary_red_x, nclx->color_primary_red_y, 1.0},
                                    {nclx->color_primary_green_x, nclx->color_primary_green_y, 1.0},
                                    {nclx->color_primary_blue_x, nclx->color_primary_blue_y, 1.0}};
    const cmsFloat64Number srgb[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, srgb);
    if (!curve) return {};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    if (!profile) return {};
    std::string bytes;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}

// The 8-bit levels of the codes of an SDR channel of `bits` bits, rounded.
std::vector<uint8_t> ReducedLevels(int bits) {
    const uint32_t top = (1u << bits) - 1;
    std::vector<uint8_t> levels(top + 1);
    for (uint32_t code = 0; code <= top; ++code) levels[code] = static_cast<uint8_t>((code * 255 + top / 2) / top);
    return levels;
}

// HDR to SDR. Codes are turned into linear light relative to SDR white (PQ: 203
// cd/m2 is 1.0; HLG: its scene light, through its system gamma of 1.2 for a
// 1000 cd/m2 display, on the same scale). The tone map keeps a pixel's hue: its
// brightest channel x is mapped by
//   y = x                                  for x <= k,
//   y = k + (1 - k) * d / (d + 1 - k)      above, d = x - k, with k = 0.8,
// which is continuous with a slope of 1 at k and stays below white for any
// brightness, and the other channels are scaled alike. The result is encoded with
// sRGB's curve.
class ToneMap {
public:
    ToneMap(Transfer transfer, int bits) : transfer_(transfer) {
        const uint32_t top = (1u << bits) - 1;
        linear_.resize(top + 1);
        for (uint32_t code = 0; code <= top; ++code) {
            const double e = static_cast<double>(code) / top;
            linear_[code] = static_cast<float>(transfer == Transfer::Pq ? PqToLinear(e) : HlgToScene(e));
        }
        for (int i = 0; i <= kEncodedSteps; ++i) {
            const double y = static_cast<double>(i) / kEncodedSteps;
            const double v = y <= 0.0031308 ? 12.92 * y : 1.055 * std::pow(y, 1 / 2.4) - 0.055;
            encoded_[i] = static_cast<uint8_t>(std::clamp(v * 255 + 0.5, 0.0, 255.0));
        }
    }

    // Red, green and blue codes to 8-bit sRGB-encoded levels.
    void Map(uint32_t r, uint32_t g, uint32_t b, uint8_t out[3]) const {
        float c[3] = {linear_[r], linear_[g], linear_[b]};
        if (transfer_ == Transfer::Hlg) {
            // The display light of HLG's scene light: 1000 cd/m2 at 1.0, over 203.
            const float ys = 0.2627f * c[0] + 0.6780f * c[1] + 0.0593f * c[2];
            const float gain = ys > 0 ? (1000.0f / 203.0f) * std::pow(ys, 0.2f) : 0.0f;
            for (float& v : c) v *= gain;
        }
        const float x = std::max({c[0], c[1], c[2]});
        float scale = 1;
        if (x > kKnee) {
            const float d = x - kKnee;
            scale = (kKnee + (1 - kKnee) * d / (d + 1 - kKnee)) / x;
        }
        for (int i = 0; i < 3; ++i)
            out[i] = encoded_[static_cast<int>(std::clamp(c[i] * scale, 0.0f, 1.0f) * kEncodedSteps + 0.5f)];
    }

private:
    static constexpr float kKnee = 0.8f;
    static constexpr int kEncodedSteps = 4095;

    static double PqToLinear(double e) {
        constexpr double m1 = 2610.0 / 16384, m2 = 2523.0 / 4096 * 128, c1 = 3424.0 / 4096, c2 = 2413.0 / 4096 * 32,
                         c3 = 2392.0 / 4096 * 32;
        const double p = std::pow(e, 1 / m2);
        return std::pow(std::max(p - c1, 0.0) / (c2 - c3 * p), 1 / m1) * 10000 / 203;
    }
    static double HlgToScene(double e) {
        constexpr double a = 0.17883277, b = 1 - 4 * a, c = 0.55991073;
        return e <= 0.5 ? e * e / 3 : (std::exp((e - c) / a) + b) / 12;
    }

    Transfer transfer_;
    std::vector<float> linear_;
    uint8_t encoded_[kEncodedSteps + 1];
};

void DecodeInto(const std::string& data, RowSink& sink) {
    const HeifFile file(data);
    const heif_image_handle* primary = file.Primary();
    if (!primary) return;
    const int width = lib().heif_image_handle_get_width(primary), height = lib().heif_image_handle_get_height(primary);
    if (width <= 0 || height <= 0 || int64_t{width} * height > THeifImage::kMaxPixels) return;
    const bool alpha = lib().heif_image_handle_has_alpha_channel(primary) != 0;
    const bool premultiplied = lib().heif_image_handle_is_premultiplied_alpha(primary) != 0;
    const int bits = std::clamp(lib().heif_image_handle_get_luma_bits_per_pixel(primary), 8, 16);
    const Nclx nclx(primary);
    const Transfer transfer = TransferOf(nclx.Get());
    const bool wide = bits > 8;

    heif_decoding_options* options = lib().heif_decoding_options_alloc();
    if (!options) return;
    options->ignore_transformations = 0;
    options->convert_hdr_to_8bit = 0;
    // libde265 and dav1d on two threads each: libheif would start libde265 on one.
    options->num_codec_threads = kCodecThreads;
    // A decode told to stop (ReadingCancel) ends between the tiles of a grid; libheif
    // asks from its tile threads, hence the flag itself.
    options->progress_user_data = const_cast<std::atomic<bool>*>(ReadingCancel::Flag());
    options->cancel_decoding = [](void* flag) -> int {
        return flag && static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
    };
    // Chroma upsampled bilinearly on every path: libheif would take nearest
    // neighbours for some outputs.
    options->color_conversion_options.preferred_chroma_upsampling_algorithm = heif_chroma_upsampling_bilinear;
    options->color_conversion_options.only_use_preferred_chroma_algorithm = 1;
    DecodedImage decoded;
    // libheif turns every decoded picture into planes of red, green and blue first;
    // 8-bit pictures without alpha are taken so, for interleaved pixels it would copy
    // the whole picture once more.
    const bool planar = !wide && !alpha;
    const heif_chroma chroma = planar ? heif_chroma_444
                               : wide
                                   ? (alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                                   : heif_chroma_interleaved_RGBA;
    const heif_error error = lib().heif_decode_image(primary, &decoded.image, heif_colorspace_RGB, chroma, options);
    lib().heif_decoding_options_free(options);
    if (error.code != heif_error_Ok || !decoded.image) return;

    const heif_channel first = planar ? heif_channel_R : heif_channel_interleaved;
    int stride = 0, greenStride = 0, blueStride = 0;
    const uint8_t* plane = lib().heif_image_get_plane_readonly(decoded.image, first, &stride);
    const uint8_t* greenPlane =
        planar ? lib().heif_image_get_plane_readonly(decoded.image, heif_channel_G, &greenStride) : nullptr;
    const uint8_t* bluePlane =
        planar ? lib().heif_image_get_plane_readonly(decoded.image, heif_channel_B, &blueStride) : nullptr;
    const int decodedWidth = lib().heif_image_get_width(decoded.image, first);
    const int decodedHeight = lib().heif_image_get_height(decoded.image, first);
    if (!plane || decodedWidth <= 0 || decodedHeight <= 0 || (planar && (!greenPlane || !bluePlane))) return;
    // The bits of the decoded samples, which libheif may have changed.
    const int sampleBits =
        wide ? std::clamp(lib().heif_image_get_bits_per_pixel_range(decoded.image, heif_channel_interleaved), 9, 16)
             : 8;

    const int channels = alpha ? 4 : 3;
    const TRect needed = sink.Begin(decodedWidth, decodedHeight, RowFormat(channels, alpha));
    if (needed.Width() <= 0 || needed.Height() <= 0) return;

    const std::vector<uint8_t> levels = ReducedLevels(sampleBits);
    std::unique_ptr<ToneMap> toneMap;
    if (transfer != Transfer::Sdr) toneMap = std::make_unique<ToneMap>(transfer, sampleBits);
    const uint32_t mask = (1u << sampleBits) - 1;
    std::vector<uint8_t> row(static_cast<size_t>(needed.Width()) * channels);
    for (int y = needed.Top; y < needed.Bottom && !sink.Done(); ++y) {
        const uint8_t* source = plane + static_cast<ptrdiff_t>(y) * stride;
        const uint8_t* green = planar ? greenPlane + static_cast<ptrdiff_t>(y) * greenStride : nullptr;
        const uint8_t* blue = planar ? bluePlane + static_cast<ptrdiff_t>(y) * blueStride : nullptr;
        uint8_t* out = row.data();
        for (int x = needed.Left; x < needed.Right; ++x, out += channels) {
            uint32_t sample[4];
            if (wide) {
                const uint8_t* p = source + static_cast<size_t>(x) * channels * 2;
                for (int c = 0; c < channels; ++c) sample[c] = (p[2 * c] | uint32_t{p[2 * c + 1]} << 8) & mask;
            } else if (planar) {
                sample[0] = source[x];
                sample[1] = green[x];
                sample[2] = blue[x];
            } else {
                const uint8_t* p = source + static_cast<size_t>(x) * channels;
                for (int c = 0; c < channels; ++c) sample[c] = p[c];
            }
            uint8_t rgb[3];
            if (toneMap) {
                toneMap->Map(sample[0], sample[1], sample[2], rgb);
            } else {
                for (int c = 0; c < 3; ++c) rgb[c] = levels[sample[c]];
            }
            if (alpha) {
                const uint32_t a = levels[sample[3]];
                if (!premultiplied)
                    for (uint8_t& v : rgb) v = static_cast<uint8_t>((v * a + 127) / 255);
                out[3] = static_cast<uint8_t>(a);
            }
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
        }
        sink.PushRow(row.data());
    }
}

}  // namespace

void THeifImage::LoadFromBytes(std::string bytes) {
    Header header;
    {
        const HeifFile file(bytes);
        const heif_image_handle* primary = file.Primary();
        if (!primary || !file.HoldsCodedData()) Invalid();
        header.width = lib().heif_image_handle_get_width(primary);
        header.height = lib().heif_image_handle_get_height(primary);
        // The size box's, which libheif hands out as int: beyond that range it is negative.
        const int storedWidth = lib().heif_image_handle_get_ispe_width(primary);
        const int storedHeight = lib().heif_image_handle_get_ispe_height(primary);
        if (header.width <= 0 || header.height <= 0 || int64_t{header.width} * header.height > kMaxPixels ||
            storedWidth < 0 || storedHeight < 0 || int64_t{storedWidth} * storedHeight > kMaxPixels)
            Invalid();
        // The colours: an embedded ICC profile, or one made for an nclx description.
        // The EXIF block is left out: its orientation is not applied.
        const size_t profileSize = lib().heif_image_handle_get_raw_color_profile_size(primary);
        if (profileSize > 0) {
            header.iccProfile.resize(profileSize);
            if (lib().heif_image_handle_get_raw_color_profile(primary, header.iccProfile.data()).code != heif_error_Ok)
                header.iccProfile.clear();
        } else {
            const Nclx nclx(primary);
            header.iccProfile = ProfileOfNclx(nclx.Get());
        }
    }
    Hold(std::move(bytes), std::move(header));
}

void THeifImage::Decode(RowSink& sink, int /*drawnWidth*/, int /*drawnHeight*/) const {
    if (Data()) DecodeInto(*Data(), sink);
}
