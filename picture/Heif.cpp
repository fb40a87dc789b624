#include "picture/Heif.h"

#include "base/SysUtils.h"
#include "base/Texts.h"
#include "picture/AddressWait.h"
#include "picture/ColourPlanes.h"
#include "picture/HeifLibrary.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <lcms2.h>

// One decoded tile of a grid: libheif's picture, as pixels of red, green and blue, or
// as Y'CbCr planes, which the rows take in the shown picture's orientation (pointing
// into libheif's picture, or into planes of our own where the grid is turned).
struct HeifDecodedTile {
    // The file's context, where the tile outlives the decode: a libheif picture gives
    // its memory back to its context's account when released, so the context must
    // outlive it. Released after the picture.
    std::shared_ptr<const void> file;
    heif_image* image = nullptr;
    bool ycbcr = false;
    YCbCrPlanes planes;
    YCbCrMatrix matrix;
    std::vector<uint8_t> turned;
    HeifDecodedTile() = default;
    HeifDecodedTile(const HeifDecodedTile&) = delete;
    HeifDecodedTile& operator=(const HeifDecodedTile&) = delete;
    ~HeifDecodedTile() {
        if (image) HeifLibrary().heif_image_release(image);
    }
};

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic(LoadStr(IDS_INVALID_HEIF)); }

// The threads of a single coded picture's decoder (libde265, dav1d), and the most
// tiles of a grid decoded side by side.
constexpr int kCodecThreads = 2;
constexpr int kTileThreads = 4;
// The hand-overs between the tile workers and the reading thread wait on the word
// itself (see AddressWait.h): a condition variable of the threads library costs
// kernel objects and, under Wine, round trips to the Wine server at every wait.
// A worker spins this long for the next piece before it sleeps.
constexpr std::chrono::microseconds kTileSpin{50};

// libheif, loaded by the first picture read (see HeifLibrary.h).
const HeifApi& lib() { return HeifLibrary(); }

// The budget decodes are checked against (THeifImage::MemoryBudget).
std::atomic<long> decoderMemory{THeifImage::kMaxDecoderMemory};

// A file held in memory, parsed by libheif, with its primary picture; released on
// every path. The bytes must outlive it.
class HeifFile {
public:
    HeifFile(std::string_view bytes) {
        context_ = lib().heif_context_alloc();
        if (!context_) return;
        // libheif's limits, ours rather than its defaults (4 GB, 2^30 pixels).
        if (heif_security_limits* limits = lib().heif_context_get_security_limits(context_)) {
            limits->max_image_size_pixels = THeifImage::kMaxPixels;
            limits->max_memory_block_size = THeifImage::kMaxDecoderMemory;
            if (limits->version >= 2) limits->max_total_memory = THeifImage::kMaxDecoderMemory;
        }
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
    heif_context* Context() const { return context_; }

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

// Turns rows of decoded samples (8-bit planes or interleaved pixels, or 16-bit
// little-endian interleaved ones) into the sink's BGR or premultiplied BGRA.
class RowConverter {
public:
    // `outChannels`: 4 for opaque pixels given a fourth byte (zero), else as read.
    RowConverter(int sampleBits, Transfer transfer, bool alpha, bool premultiplied, int outChannels = 0)
        : levels_(ReducedLevels(sampleBits)),
          mask_((1u << sampleBits) - 1),
          wide_(sampleBits > 8),
          alpha_(alpha),
          premultiplied_(premultiplied),
          channels_(alpha ? 4 : 3),
          outChannels_(outChannels ? outChannels : channels_) {
        if (transfer != Transfer::Sdr) toneMap_ = std::make_unique<ToneMap>(transfer, sampleBits);
    }

    // The pixels left to right of one row: interleaved ones, or with green and blue
    // set, red, green and blue planes.
    void Convert(const uint8_t* source, const uint8_t* green, const uint8_t* blue, int left, int right,
                 uint8_t* out) const {
        for (int x = left; x < right; ++x, out += outChannels_) {
            uint32_t sample[4] = {};
            if (wide_) {
                const uint8_t* p = source + static_cast<size_t>(x) * channels_ * 2;
                for (int c = 0; c < channels_; ++c) sample[c] = (p[2 * c] | uint32_t{p[2 * c + 1]} << 8) & mask_;
            } else if (green) {
                sample[0] = source[x];
                sample[1] = green[x];
                sample[2] = blue[x];
            } else {
                const uint8_t* p = source + static_cast<size_t>(x) * channels_;
                for (int c = 0; c < channels_; ++c) sample[c] = p[c];
            }
            uint8_t rgb[3];
            if (toneMap_) {
                toneMap_->Map(sample[0], sample[1], sample[2], rgb);
            } else {
                for (int c = 0; c < 3; ++c) rgb[c] = levels_[sample[c]];
            }
            if (alpha_) {
                const uint32_t a = levels_[sample[3]];
                if (!premultiplied_)
                    for (uint8_t& v : rgb) v = static_cast<uint8_t>((v * a + 127) / 255);
                out[3] = static_cast<uint8_t>(a);
            } else if (outChannels_ == 4) {
                out[3] = 0;
            }
            out[0] = rgb[2];
            out[1] = rgb[1];
            out[2] = rgb[0];
        }
    }

private:
    std::vector<uint8_t> levels_;
    std::unique_ptr<ToneMap> toneMap_;
    uint32_t mask_;
    bool wide_, alpha_, premultiplied_;
    int channels_, outChannels_;
};

// What the decode of a picture asks of libheif.
struct DecodeRequest {
    bool alpha = false, premultiplied = false, wide = false;
    Transfer transfer = Transfer::Sdr;
    int channels = 3;
    bool hevc = false;  // coded with HEVC, for libde265, which counts its threads its own way
};

// The threads of one coded picture's decoder. Built for fuzzing
// (TOLVEX_HEIF_DECODE_IN_THREAD), the decoders start none: they start threads anew
// for every picture, and AddressSanitizer keeps a record of every thread ever
// started for the life of the process, which over millions of inputs outgrows the
// fuzzer's memory limit. libde265 starts none for a negative number, dav1d none for 1.
int CodecThreads(const DecodeRequest& request) {
#ifdef TOLVEX_HEIF_DECODE_IN_THREAD
    return request.hevc ? -1 : 1;
#else
    (void)request;
    return kCodecThreads;
#endif
}

// Decoding options for the reader, freed on every path.
class Options {
public:
    // `asDecoded`: Y'CbCr is handed out with the description it was coded in; libheif
    // would convert it to BT.601 in full range otherwise (and does so where its options
    // have no such field yet: the rows then convert what it hands out).
    explicit Options(int codecThreads, bool asDecoded = false) : options_(lib().heif_decoding_options_alloc()) {
        if (!options_) return;
        if (options_->version >= 10) options_->output_image_nclx_profile_passthrough = asDecoded ? 1 : 0;
        options_->ignore_transformations = 0;
        options_->convert_hdr_to_8bit = 0;
        // Chroma upsampled bilinearly on every path: libheif would take nearest
        // neighbours for some outputs.
        options_->color_conversion_options.preferred_chroma_upsampling_algorithm = heif_chroma_upsampling_bilinear;
        options_->color_conversion_options.only_use_preferred_chroma_algorithm = 1;
        options_->num_codec_threads = codecThreads;
        // A decode told to stop (ReadingCancel) ends between the tiles of a grid;
        // libheif asks from its tile threads, hence the flag itself.
        options_->progress_user_data = const_cast<std::atomic<bool>*>(ReadingCancel::Flag());
        options_->cancel_decoding = [](void* flag) -> int {
            return flag && static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1 : 0;
        };
    }
    ~Options() {
        if (options_) lib().heif_decoding_options_free(options_);
    }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    const heif_decoding_options* Get() const { return options_; }

private:
    heif_decoding_options* options_;
};

// The interleaved chroma of a request.
heif_chroma InterleavedChroma(const DecodeRequest& request) {
    return request.wide ? (request.alpha ? heif_chroma_interleaved_RRGGBBAA_LE : heif_chroma_interleaved_RRGGBB_LE)
                        : (request.alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
}

// The bits of decoded samples, which libheif may have changed.
int SampleBits(const heif_image* image, const DecodeRequest& request) {
    if (!request.wide) return 8;
    return std::clamp(lib().heif_image_get_bits_per_pixel_range(image, heif_channel_interleaved), 9, 16);
}

// A picture that is one coded image, decoded whole.
// libheif turns every decoded picture into planes of red, green and blue first; 8-bit
// pictures without alpha are taken so, for interleaved pixels it would copy the whole
// picture once more.
bool Planar(const DecodeRequest& request) { return !request.wide && !request.alpha; }

// The whole of one coded picture, or null when it does not decode. `file` (the file's
// context) is kept until the picture is released, which gives its memory back to the
// context's account.
std::shared_ptr<heif_image> DecodedWhole(const heif_image_handle* primary, const DecodeRequest& request,
                                         std::shared_ptr<const void> file = nullptr) {
    const heif_chroma chroma = Planar(request) ? heif_chroma_444 : InterleavedChroma(request);
    const Options options(CodecThreads(request));
    if (!options.Get()) return nullptr;
    heif_image* image = nullptr;
    const heif_error error = lib().heif_decode_image(primary, &image, heif_colorspace_RGB, chroma, options.Get());
    if (error.code != heif_error_Ok || !image) {
        if (image) lib().heif_image_release(image);
        return nullptr;
    }
    return std::shared_ptr<heif_image>(image, [file = std::move(file)](heif_image* held) mutable {
        lib().heif_image_release(held);
        file.reset();
    });
}

// Pushes the rows of one coded picture, decoded now unless given.
void DecodeWhole(const heif_image_handle* primary, const DecodeRequest& request, RowSink& sink,
                 std::shared_ptr<heif_image> given) {
    const bool planar = Planar(request);
    const std::shared_ptr<heif_image> held = given ? std::move(given) : DecodedWhole(primary, request);
    if (!held) return;
    heif_image* const image = held.get();

    const heif_channel first = planar ? heif_channel_R : heif_channel_interleaved;
    int stride = 0, greenStride = 0, blueStride = 0;
    const uint8_t* plane = lib().heif_image_get_plane_readonly(image, first, &stride);
    const uint8_t* greenPlane =
        planar ? lib().heif_image_get_plane_readonly(image, heif_channel_G, &greenStride) : nullptr;
    const uint8_t* bluePlane =
        planar ? lib().heif_image_get_plane_readonly(image, heif_channel_B, &blueStride) : nullptr;
    const int decodedWidth = lib().heif_image_get_width(image, first);
    const int decodedHeight = lib().heif_image_get_height(image, first);
    if (!plane || decodedWidth <= 0 || decodedHeight <= 0 || (planar && (!greenPlane || !bluePlane))) return;

    const TRect needed = sink.Begin(decodedWidth, decodedHeight, RowFormat(request.channels, request.alpha));
    if (needed.Width() <= 0 || needed.Height() <= 0) return;
    const RowConverter converter(SampleBits(image, request), request.transfer, request.alpha, request.premultiplied);
    std::vector<uint8_t> row(static_cast<size_t>(needed.Width()) * request.channels);
    for (int y = needed.Top; y < needed.Bottom && !sink.Done(); ++y) {
        const uint8_t* source = plane + static_cast<ptrdiff_t>(y) * stride;
        const uint8_t* green = planar ? greenPlane + static_cast<ptrdiff_t>(y) * greenStride : nullptr;
        const uint8_t* blue = planar ? bluePlane + static_cast<ptrdiff_t>(y) * blueStride : nullptr;
        converter.Convert(source, green, blue, needed.Left, needed.Right, row.data());
        sink.PushRow(row.data());
    }
}

// How a grid's stored tiles make the shown picture: where its top left lies in the
// grid of tiles turned as libheif turns it (the tiles' overhang, right and bottom as
// stored, moves with the turns and mirrors, applied in the file's order), and the
// turn of each tile's pixels, shown = turn x stored + shift within a tile.
struct GridLayout {
    int offsetX = 0, offsetY = 0;
    int turn[2][2] = {{1, 0}, {0, 1}};
    int storedTileWidth = 0, storedTileHeight = 0;
    bool Turned() const { return turn[0][0] != 1 || turn[1][1] != 1; }
};

// False for a grid with a crop (clap), which is decoded whole.
bool LayoutOf(const heif_context* context, const heif_image_handle* primary, GridLayout& layout) {
    heif_image_tiling stored{};
    if (lib().heif_image_handle_get_image_tiling(primary, 0, &stored).code != heif_error_Ok) return false;
    const heif_item_id item = lib().heif_image_handle_get_item_id(primary);
    heif_property_id properties[16];
    const int count = lib().heif_item_get_transformation_properties(context, item, properties, 16);
    if (count < 0 || count >= 16) return false;
    int64_t w = int64_t{stored.num_columns} * stored.tile_width, h = int64_t{stored.num_rows} * stored.tile_height;
    int64_t x0 = 0, y0 = 0, x1 = int64_t{stored.image_width} - 1, y1 = int64_t{stored.image_height} - 1;
    // The tiles must cover the picture (libheif's decode of the whole refuses one they
    // do not).
    if (stored.image_width == 0 || stored.image_height == 0 || stored.image_width > w || stored.image_height > h)
        return false;
    int turn[2][2] = {{1, 0}, {0, 1}};
    // Each step as a linear map of directions (a, b; c, d) and of the two corners.
    const auto step = [&](int a, int b, int c, int d, auto corner) {
        corner(x0, y0);
        corner(x1, y1);
        const int t00 = a * turn[0][0] + b * turn[1][0], t01 = a * turn[0][1] + b * turn[1][1];
        const int t10 = c * turn[0][0] + d * turn[1][0], t11 = c * turn[0][1] + d * turn[1][1];
        turn[0][0] = t00, turn[0][1] = t01, turn[1][0] = t10, turn[1][1] = t11;
    };
    for (int i = 0; i < count; ++i) {
        const heif_item_property_type type = lib().heif_item_get_property_type(context, item, properties[i]);
        if (type == heif_item_property_type_transform_rotation) {
            const int ccw = lib().heif_item_get_property_transform_rotation_ccw(context, item, properties[i]);
            if (ccw == 90) {
                step(0, 1, -1, 0, [&](int64_t& x, int64_t& y) { std::tie(x, y) = std::pair{y, w - 1 - x}; });
                std::swap(w, h);
            } else if (ccw == 180) {
                step(-1, 0, 0, -1, [&](int64_t& x, int64_t& y) { std::tie(x, y) = std::pair{w - 1 - x, h - 1 - y}; });
            } else if (ccw == 270) {
                step(0, -1, 1, 0, [&](int64_t& x, int64_t& y) { std::tie(x, y) = std::pair{h - 1 - y, x}; });
                std::swap(w, h);
            } else if (ccw != 0) {
                return false;
            }
        } else if (type == heif_item_property_type_transform_mirror) {
            const heif_transform_mirror_direction direction =
                lib().heif_item_get_property_transform_mirror(context, item, properties[i]);
            if (direction == heif_transform_mirror_direction_vertical)
                step(1, 0, 0, -1, [&](int64_t&, int64_t& y) { y = h - 1 - y; });
            else if (direction == heif_transform_mirror_direction_horizontal)
                step(-1, 0, 0, 1, [&](int64_t& x, int64_t&) { x = w - 1 - x; });
            else
                return false;
        } else {
            return false;
        }
    }
    layout.offsetX = static_cast<int>(std::min(x0, x1));
    layout.offsetY = static_cast<int>(std::min(y0, y1));
    if (layout.offsetX < 0 || layout.offsetY < 0) return false;
    std::copy(&turn[0][0], &turn[0][0] + 4, &layout.turn[0][0]);
    layout.storedTileWidth = static_cast<int>(stored.tile_width);
    layout.storedTileHeight = static_cast<int>(stored.tile_height);
    return true;
}

// A batch of work for the tile workers: work(i) for each i below count.
class TileBatch {
public:
    TileBatch(int count, std::function<void(int)> work) : count_(count), work_(std::move(work)) {}

    // Runs one piece; false once every piece is taken.
    bool RunOne() {
        const int i = next_++;
        if (i >= count_) return false;
        work_(i);
        if (++done_ == count_) finished_.Notify();
        return true;
    }
    // Helps with the pieces left, then waits for those others are running.
    void Finish() {
        while (RunOne()) {
        }
        finished_.WaitUntil([this] { return done_.load() == count_; });
    }

private:
    const int count_;
    const std::function<void(int)> work_;
    std::atomic<int> next_{0}, done_{0};
    HandOverSignal finished_{kTileSpin};
};

// Threads that decode the tiles of grids, started with the first grid and kept for
// the program's life (starting threads for every row of tiles costs, under Wine most).
// They take the batches in turn; whoever waits for a batch helps with it.
class TileWorkers {
public:
    static TileWorkers& Get() {
        // Never destroyed: a worker may still be in a tile when the program ends.
        static TileWorkers* const workers = new TileWorkers;
        return *workers;
    }
    void Submit(const std::shared_ptr<TileBatch>& batch) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            batches_.push_back(batch);
            queued_.fetch_add(1);
        }
        ready_.Notify();
    }

private:
    TileWorkers() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned t = 0; t < std::min(cores, static_cast<unsigned>(kTileThreads)); ++t)
            std::thread([this] { Work(); }).detach();
    }
    void Work() {
        for (;;) {
            ready_.WaitUntil([this] { return queued_.load() > 0; });
            std::shared_ptr<TileBatch> batch;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (batches_.empty()) continue;
                batch = batches_.front();
            }
            if (!batch->RunOne()) {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (!batches_.empty() && batches_.front() == batch) {
                    batches_.pop_front();
                    queued_.fetch_sub(1);
                }
            }
        }
    }

    std::mutex mutex_;
    std::deque<std::shared_ptr<TileBatch>> batches_;
    // The batches in the queue, which an idle worker waits for without the lock.
    std::atomic<int> queued_{0};
    HandOverSignal ready_{kTileSpin};
};

// The decoding options of a grid's tiles, each tile on one thread: libde265 in the
// decoding thread itself (no worker threads, whose hand-overs lock for every row of
// blocks: a system call each on Windows, a wineserver round trip under Wine), dav1d on
// one thread of its own.
struct TileOptions {
    Options hevc{kInThread}, other{1};
    Options hevcAsDecoded{kInThread, true}, otherAsDecoded{1, true};  // for Y'CbCr
    // libheif's libde265 plug-in starts as many workers as it is given threads, none
    // for a negative number; 0 would mean its default of one.
    static constexpr int kInThread = -1;
    bool Valid() const { return hevc.Get() && other.Get() && hevcAsDecoded.Get() && otherAsDecoded.Get(); }
};

// How the tiles of a grid are decoded.
struct TileForm {
    // Each tile as an image of its own (stored, not turned): opaque grids. Otherwise
    // through libheif's tile decode, which joins each tile to its alpha tile and turns it.
    bool ownImages = false;
    // Opaque SDR tiles of 8 bits are taken as the decoder gives them, Y'CbCr, and
    // turned into colours by the rows: libheif would upsample their chroma into a
    // picture of its own, then convert it in floating point into a third.
    bool ycbcr = false;
    heif_chroma chroma = heif_chroma_interleaved_RGB;  // of the tiles taken as colours
    GridLayout layout;
};

TileForm TileFormOf(const DecodeRequest& request, const GridLayout& layout) {
    TileForm form;
    form.ownImages = !request.alpha;
    form.ycbcr = form.ownImages && !request.wide && request.transfer == Transfer::Sdr;
    form.chroma = InterleavedChroma(request);
    form.layout = layout;
    return form;
}

// The rows of tiles held at once: the one going down the rows and those decoding
// after it. Y'CbCr tiles take less memory than colours: three rows of 4:2:0 ones hold
// as much as one row of tiles turned into colours by libheif.
int RowsHeld(const TileForm& form) { return form.ycbcr ? 3 : 2; }

// One plane turned as the grid is: shown = turn x stored + shift, so stored = turn' x
// (shown - shift).
void TurnPlane(const uint8_t* stored, ptrdiff_t stride, int width, int height, const int (&turn)[2][2],
               uint8_t* shown) {
    const int shiftX = std::max(0, -(turn[0][0] * (width - 1) + turn[0][1] * (height - 1)));
    const int shiftY = std::max(0, -(turn[1][0] * (width - 1) + turn[1][1] * (height - 1)));
    const bool swaps = turn[0][0] == 0;
    const int shownWidth = swaps ? height : width, shownHeight = swaps ? width : height;
    for (int y = 0; y < shownHeight; ++y) {
        const int dy = y - shiftY;
        for (int x = 0; x < shownWidth; ++x) {
            const int dx = x - shiftX;
            *shown++ = stored[(turn[0][1] * dx + turn[1][1] * dy) * stride + turn[0][0] * dx + turn[1][0] * dy];
        }
    }
}

enum class Taken { Yes, NotDecoded, NotSuitable };

// A tile's Y'CbCr planes as decoded, where they are 8-bit 4:2:0 or 4:4:4 of a matrix
// the rows convert, turned as the grid is. 4:2:0 planes are turned only at even sizes,
// where turning and upsampling give the same in either order.
Taken TakeYCbCr(const heif_image_handle* handle, const heif_decoding_options* options, const GridLayout& layout,
                HeifDecodedTile& tile) {
    heif_colorspace colorspace = heif_colorspace_undefined;
    heif_chroma chroma = heif_chroma_undefined;
    if (lib().heif_image_handle_get_preferred_decoding_colorspace(handle, &colorspace, &chroma).code != heif_error_Ok ||
        colorspace != heif_colorspace_YCbCr || (chroma != heif_chroma_420 && chroma != heif_chroma_444))
        return Taken::NotSuitable;
    heif_image* image = nullptr;
    const heif_error error = lib().heif_decode_image(handle, &image, heif_colorspace_YCbCr, chroma, options);
    if (error.code != heif_error_Ok || !image) {
        if (image) lib().heif_image_release(image);
        return Taken::NotDecoded;
    }
    tile.image = image;
    if (lib().heif_image_get_colorspace(image) != heif_colorspace_YCbCr ||
        lib().heif_image_get_chroma_format(image) != chroma)
        return Taken::NotSuitable;
    // Without a description libheif takes BT.601 in full range.
    int matrixCoefficients = 2;
    bool fullRange = true;
    heif_color_profile_nclx* nclx = nullptr;
    if (lib().heif_image_get_nclx_color_profile(image, &nclx).code == heif_error_Ok && nclx) {
        matrixCoefficients = nclx->matrix_coefficients;
        fullRange = nclx->full_range_flag != 0;
    }
    if (nclx) lib().heif_nclx_color_profile_free(nclx);
    if (!YCbCrMatrixOf(matrixCoefficients, fullRange, tile.matrix)) return Taken::NotSuitable;

    YCbCrPlanes& planes = tile.planes;
    planes.halfChroma = chroma == heif_chroma_420;
    planes.width = lib().heif_image_get_width(image, heif_channel_Y);
    planes.height = lib().heif_image_get_height(image, heif_channel_Y);
    const int chromaWidth = planes.halfChroma ? (planes.width + 1) / 2 : planes.width;
    const int chromaHeight = planes.halfChroma ? (planes.height + 1) / 2 : planes.height;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const uint8_t* data[3] = {};
    int strides[3] = {};
    for (int c = 0; c < 3; ++c) {
        if (lib().heif_image_get_bits_per_pixel_range(image, channels[c]) != 8) return Taken::NotSuitable;
        data[c] = lib().heif_image_get_plane_readonly(image, channels[c], &strides[c]);
        const int w = c ? chromaWidth : planes.width, h = c ? chromaHeight : planes.height;
        if (!data[c] || lib().heif_image_get_width(image, channels[c]) < w ||
            lib().heif_image_get_height(image, channels[c]) < h)
            return Taken::NotSuitable;
    }
    if (planes.width <= 0 || planes.height <= 0) return Taken::NotSuitable;
    if (!layout.Turned()) {
        planes.luma = data[0], planes.blueDifference = data[1], planes.redDifference = data[2];
        planes.lumaStride = strides[0], planes.blueStride = strides[1], planes.redStride = strides[2];
        return Taken::Yes;
    }
    if (planes.halfChroma && (planes.width % 2 || planes.height % 2)) return Taken::NotSuitable;
    // Turned into planes of our own, and libheif's picture let go of at once.
    const size_t lumaBytes = static_cast<size_t>(planes.width) * planes.height;
    const size_t chromaBytes = static_cast<size_t>(chromaWidth) * chromaHeight;
    tile.turned.resize(lumaBytes + 2 * chromaBytes);
    uint8_t* const turned[3] = {tile.turned.data(), tile.turned.data() + lumaBytes,
                                tile.turned.data() + lumaBytes + chromaBytes};
    for (int c = 0; c < 3; ++c)
        TurnPlane(data[c], strides[c], c ? chromaWidth : planes.width, c ? chromaHeight : planes.height, layout.turn,
                  turned[c]);
    if (layout.turn[0][0] == 0) std::swap(planes.width, planes.height);
    const int shownChromaWidth = planes.halfChroma ? planes.width / 2 : planes.width;
    planes.luma = turned[0], planes.blueDifference = turned[1], planes.redDifference = turned[2];
    planes.lumaStride = planes.width, planes.blueStride = planes.redStride = shownChromaWidth;
    lib().heif_image_release(tile.image);
    tile.image = nullptr;
    return Taken::Yes;
}

// libheif writes the message of an error into a buffer of the file, or of the grid,
// that the tiles decoded side by side share: two threads writing it at once leak or
// corrupt the heap. The calls that write one (everything but the decode of a tile's
// own image) are made one at a time. Never destroyed, like the tile workers.
std::mutex& SharedErrorBuffer() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// One tile of a grid, in the shown picture's place (column, row). Null when it does
// not decode.
std::shared_ptr<HeifDecodedTile> DecodeTile(heif_context* context, const heif_image_handle* primary,
                                            const TileForm& form, const TileOptions& options, int column, int row) {
    const auto x = static_cast<uint32_t>(column), y = static_cast<uint32_t>(row);
    auto tile = std::make_shared<HeifDecodedTile>();
    heif_error error{heif_error_Decoder_plugin_error, heif_suberror_Unspecified, ""};
    if (form.ownImages) {
        heif_item_id id = 0;
        heif_image_handle* handle = nullptr;
        bool hevc = false;
        {
            const std::lock_guard<std::mutex> lock(SharedErrorBuffer());
            if (lib().heif_image_handle_get_grid_image_tile_id(primary, 1, x, y, &id).code == heif_error_Ok &&
                lib().heif_context_get_image_handle(context, id, &handle).code == heif_error_Ok && handle)
                hevc = lib().heif_item_get_item_type(context, id) == heif_fourcc('h', 'v', 'c', '1');
        }
        // The tile's own errors go to its own image's buffer.
        if (handle) {
            const heif_decoding_options* decoding = (hevc ? options.hevc : options.other).Get();
            const Taken taken = form.ycbcr
                                    ? TakeYCbCr(handle, (hevc ? options.hevcAsDecoded : options.otherAsDecoded).Get(),
                                                form.layout, *tile)
                                    : Taken::NotSuitable;
            if (taken == Taken::Yes) {
                tile->ycbcr = true;
                error = heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
            } else if (taken == Taken::NotSuitable) {
                if (tile->image) lib().heif_image_release(tile->image);
                tile->image = nullptr;
                error = lib().heif_decode_image(handle, &tile->image, heif_colorspace_RGB, form.chroma, decoding);
            }
        }
        if (handle) lib().heif_image_handle_release(handle);
    } else {
        const std::lock_guard<std::mutex> lock(SharedErrorBuffer());
        error = lib().heif_image_handle_decode_image_tile(primary, &tile->image, heif_colorspace_RGB, form.chroma,
                                                          options.other.Get(), x, y);
    }
    if (error.code != heif_error_Ok || (!tile->ycbcr && !tile->image)) return nullptr;
    return tile;
}

// The decoded tiles of one row of a grid.
struct TileRow {
    std::vector<std::shared_ptr<HeifDecodedTile>> tiles;
};

// A grid, as phones store their photos: decoded a row of tiles at a time, the tiles of
// a row side by side on up to kTileThreads threads, each row going down the sink as
// it is ready, while the next rows decode (two of Y'CbCr tiles, one of colours), so
// that the workers never wait for the last tile of a row. The turns and
// mirrors apply to the grid as a whole: libheif says which stored tile each shown
// place takes, and the tile's pixels are turned by us. A tile that does not decode is
// left black (transparent in a picture with alpha); the others are shown.
//
// Each tile of an opaque grid is decoded as an image of its own: libheif decodes the
// tiles of one grid one at a time. An alpha grid's tiles come through libheif's tile
// decode, which joins each to its alpha tile and turns it, one at a time. `kept` is a
// tile decoded already (when the file was read), at its place.
void DecodeTiles(heif_context* context, const heif_image_handle* primary, const heif_image_tiling& tiling,
                 const GridLayout& layout, const DecodeRequest& request, RowSink& sink,
                 std::shared_ptr<HeifDecodedTile> kept, int keptColumn, int keptRow) {
    const int width = static_cast<int>(tiling.image_width), height = static_cast<int>(tiling.image_height);
    const int tileWidth = static_cast<int>(tiling.tile_width), tileHeight = static_cast<int>(tiling.tile_height);
    const TileForm form = TileFormOf(request, layout);
    // Opaque rows taken from Y'CbCr come with a fourth byte, as the conversion writes them.
    const int rowChannels = form.ycbcr ? 4 : request.channels;
    const TRect needed = sink.Begin(width, height, RowFormat(rowChannels, request.alpha));
    if (needed.Width() <= 0 || needed.Height() <= 0) return;
    const int offsetX = layout.offsetX, offsetY = layout.offsetY;
    // In the grid's place: the shown picture lies offsetX, offsetY into it.
    const int firstColumn = (needed.Left + offsetX) / tileWidth, lastColumn = (needed.Right - 1 + offsetX) / tileWidth;
    const int columns = lastColumn - firstColumn + 1;
    const size_t pixelBytes = static_cast<size_t>(request.channels) * (request.wide ? 2 : 1);
    // The tiles taken as colours: stored, or turned by libheif.
    const bool turnHere = form.ownImages && layout.Turned();
    const int decodedWidth = turnHere ? layout.storedTileWidth : tileWidth;
    const int decodedHeight = turnHere ? layout.storedTileHeight : tileHeight;
    // One thread a tile: the tiles are the parallel work.
    const TileOptions options;
    if (!options.Valid()) return;

    // Where in a stored tile each shown pixel of a tile's row comes from: shown =
    // turn x stored + shift, so stored = turn' x (shown - shift).
    const int(&turn)[2][2] = layout.turn;
    const int shiftX = std::max(0, -(turn[0][0] * (decodedWidth - 1) + turn[0][1] * (decodedHeight - 1)));
    const int shiftY = std::max(0, -(turn[1][0] * (decodedWidth - 1) + turn[1][1] * (decodedHeight - 1)));

    std::unique_ptr<RowConverter> converter;
    YCbCrRows ycbcrRows;
    // The samples of one row of a turned tile taken as colours.
    std::vector<uint8_t> samples(static_cast<size_t>(tileWidth) * pixelBytes);
    std::vector<uint8_t> row(static_cast<size_t>(needed.Width()) * rowChannels);
    // Rows of tiles decoded side by side by the tile workers, the rest of them left
    // once the reading is told to stop (the flag is the reading thread's, the tiles
    // decode on others).
    const std::atomic<bool>* const stop = ReadingCancel::Flag();
    struct PendingRow {
        std::unique_ptr<TileRow> tiles;
        std::shared_ptr<TileBatch> batch;
        // Waits for (and helps with) the row's tiles: on every path, since the work
        // refers to this decode.
        ~PendingRow() {
            if (batch) batch->Finish();
        }
    };
    const auto startRow = [&](int tileRow) {
        auto pending = std::make_unique<PendingRow>();
        pending->tiles = std::make_unique<TileRow>();
        pending->tiles->tiles.assign(static_cast<size_t>(columns), nullptr);
        if (kept && keptRow == tileRow && keptColumn >= firstColumn && keptColumn <= lastColumn)
            pending->tiles->tiles[static_cast<size_t>(keptColumn - firstColumn)] = std::move(kept);
        TileRow* const tiles = pending->tiles.get();
        pending->batch = std::make_shared<TileBatch>(columns, [=, &options, &form](int i) {
            if (tiles->tiles[static_cast<size_t>(i)] || (stop && stop->load(std::memory_order_relaxed))) return;
            tiles->tiles[static_cast<size_t>(i)] =
                DecodeTile(context, primary, form, options, firstColumn + i, tileRow);
        });
        TileWorkers::Get().Submit(pending->batch);
        return pending;
    };
    const int firstRow = (needed.Top + offsetY) / tileHeight;
    const auto within = [&](int tileRow) { return tileRow * tileHeight - offsetY < needed.Bottom; };
    if (ReadingCancel::Requested()) return;
    const int rowsHeld = RowsHeld(form);
    std::deque<std::unique_ptr<PendingRow>> rows;
    int nextRow = firstRow;
    const auto startRows = [&] {
        while (static_cast<int>(rows.size()) < rowsHeld && within(nextRow)) rows.push_back(startRow(nextRow++));
    };
    for (int tileRow = firstRow; within(tileRow); ++tileRow) {
        startRows();
        rows.front()->batch->Finish();
        if (sink.Done() || ReadingCancel::Requested()) return;
        TileRow& decoded = *rows.front()->tiles;

        // Each tile as the rows take it: its planes, or its pixels' plane, or none for a
        // tile that did not decode.
        struct Source {
            const HeifDecodedTile* ycbcr = nullptr;
            const uint8_t* plane = nullptr;
            int stride = 0;
        };
        std::vector<Source> sources(static_cast<size_t>(columns));
        for (int i = 0; i < columns; ++i) {
            const HeifDecodedTile* tile = decoded.tiles[static_cast<size_t>(i)].get();
            Source& source = sources[static_cast<size_t>(i)];
            if (!tile) continue;
            if (tile->ycbcr) {
                if (tile->planes.width >= tileWidth && tile->planes.height >= tileHeight) source.ycbcr = tile;
                continue;
            }
            heif_image* image = tile->image;
            if (lib().heif_image_get_width(image, heif_channel_interleaved) < decodedWidth ||
                lib().heif_image_get_height(image, heif_channel_interleaved) < decodedHeight)
                continue;
            source.plane = lib().heif_image_get_plane_readonly(image, heif_channel_interleaved, &source.stride);
            if (!converter && source.plane)
                converter = std::make_unique<RowConverter>(SampleBits(image, request), request.transfer, request.alpha,
                                                           request.premultiplied, rowChannels);
        }
        if (!converter) {
            const int bits =
                request.wide ? std::clamp(lib().heif_image_handle_get_luma_bits_per_pixel(primary), 9, 16) : 8;
            converter = std::make_unique<RowConverter>(bits, request.transfer, request.alpha, request.premultiplied,
                                                       rowChannels);
        }

        const int top = std::max(needed.Top, tileRow * tileHeight - offsetY);
        const int bottom = std::min(needed.Bottom, (tileRow + 1) * tileHeight - offsetY);
        for (int y = top; y < bottom && !sink.Done(); ++y) {
            const int inTile = y + offsetY - tileRow * tileHeight;
            uint8_t* const out = [&] {
                uint8_t* space = sink.RowSpace(1);
                return space ? space : row.data();
            }();
            for (int i = 0; i < columns; ++i) {
                // The part of the needed columns this tile holds, in the tile.
                const int tileLeft = (firstColumn + i) * tileWidth - offsetX;
                const int left = std::max(needed.Left, tileLeft) - tileLeft;
                const int right = std::min(needed.Right, tileLeft + tileWidth) - tileLeft;
                if (right <= left) continue;
                uint8_t* into = out + static_cast<size_t>(tileLeft + left - needed.Left) * rowChannels;
                const Source& source = sources[static_cast<size_t>(i)];
                if (source.ycbcr) {
                    ycbcrRows.Convert(source.ycbcr->planes, source.ycbcr->matrix, inTile, left, right, into);
                } else if (!source.plane) {
                    std::memset(into, 0, static_cast<size_t>(right - left) * rowChannels);
                } else if (!turnHere) {
                    converter->Convert(source.plane + static_cast<ptrdiff_t>(inTile) * source.stride, nullptr, nullptr,
                                       left, right, into);
                } else {
                    const int dy = inTile - shiftY;
                    for (int x = left; x < right; ++x) {
                        const int dx = x - shiftX;
                        const int storedX = turn[0][0] * dx + turn[1][0] * dy;
                        const int storedY = turn[0][1] * dx + turn[1][1] * dy;
                        std::memcpy(samples.data() + static_cast<size_t>(x) * pixelBytes,
                                    source.plane + static_cast<ptrdiff_t>(storedY) * source.stride +
                                        static_cast<ptrdiff_t>(storedX) * pixelBytes,
                                    pixelBytes);
                    }
                    converter->Convert(samples.data(), nullptr, nullptr, left, right, into);
                }
            }
            sink.PushRow(out);
        }
        rows.pop_front();
    }
}

// The memory the decode of `pixels` pixels takes: libheif's decoded planes (their
// chroma as coded, alpha beside them) and the red, green and blue it turns them into.
int64_t DecodeMemory(const heif_image_handle* primary, const DecodeRequest& request, int64_t pixels) {
    heif_colorspace colorspace = heif_colorspace_undefined;
    heif_chroma chroma = heif_chroma_undefined;
    double samples = 3;  // 4:4:4, or not known
    if (lib().heif_image_handle_get_preferred_decoding_colorspace(primary, &colorspace, &chroma).code ==
        heif_error_Ok) {
        if (chroma == heif_chroma_420) samples = 1.5;
        if (chroma == heif_chroma_422) samples = 2;
        if (chroma == heif_chroma_monochrome) samples = 1;
    }
    const int sampleBytes = request.wide ? 2 : 1;
    const double planes = (samples + (request.alpha ? 1 : 0)) * sampleBytes;
    const double output = request.channels * sampleBytes;
    return static_cast<int64_t>(static_cast<double>(pixels) * (planes + output));
}

// How a picture is decoded: what is asked of libheif, and a grid's tiles or the whole.
struct Plan {
    bool valid = false;  // false: nothing can be drawn
    DecodeRequest request;
    bool tiles = false;
    heif_image_tiling tiling{};
    GridLayout layout;
    bool withinMemory = false;
};

Plan PlanOf(const HeifFile& file) {
    Plan plan;
    const heif_image_handle* primary = file.Primary();
    if (!primary) return plan;
    const int width = lib().heif_image_handle_get_width(primary), height = lib().heif_image_handle_get_height(primary);
    if (width <= 0 || height <= 0 || int64_t{width} * height > THeifImage::kMaxPixels) return plan;
    plan.valid = true;
    DecodeRequest& request = plan.request;
    request.alpha = lib().heif_image_handle_has_alpha_channel(primary) != 0;
    request.premultiplied = lib().heif_image_handle_is_premultiplied_alpha(primary) != 0;
    request.wide = std::clamp(lib().heif_image_handle_get_luma_bits_per_pixel(primary), 8, 16) > 8;
    request.channels = request.alpha ? 4 : 3;
    // The codec: of the picture's own coded data, or of a grid's first tile.
    heif_item_id coded = lib().heif_image_handle_get_item_id(primary), firstTile = 0;
    if (lib().heif_image_handle_get_grid_image_tile_id(primary, 0, 0, 0, &firstTile).code == heif_error_Ok)
        coded = firstTile;
    request.hevc = lib().heif_item_get_item_type(file.Context(), coded) == heif_fourcc('h', 'v', 'c', '1');
    {
        const Nclx nclx(primary);
        request.transfer = TransferOf(nclx.Get());
    }
    heif_image_tiling& tiling = plan.tiling;
    plan.tiles = lib().heif_image_handle_get_image_tiling(primary, 1, &tiling).code == heif_error_Ok &&
                 tiling.num_columns * uint64_t{tiling.num_rows} > 1 && tiling.tile_width > 0 &&
                 tiling.tile_height > 0 && static_cast<int>(tiling.image_width) == width &&
                 static_cast<int>(tiling.image_height) == height && LayoutOf(file.Context(), primary, plan.layout);
    // A grid holds several rows of its tiles at once, each counted as a row decoded whole.
    const int64_t rowsHeld = std::min<int64_t>(RowsHeld(TileFormOf(request, plan.layout)), tiling.num_rows);
    const int64_t pixels =
        plan.tiles ? rowsHeld * tiling.num_columns * tiling.tile_width * tiling.tile_height : int64_t{width} * height;
    plan.withinMemory = DecodeMemory(primary, request, pixels) <= decoderMemory.load();
    return plan;
}

// The first tile of a grid that decodes, in the order of the shown picture's rows,
// with its place; null when none does.
std::shared_ptr<HeifDecodedTile> FirstTileDecoding(const HeifFile& file, const Plan& plan, int& column, int& row) {
    const TileOptions options;
    if (!options.Valid()) return nullptr;
    const TileForm form = TileFormOf(plan.request, plan.layout);
    for (uint32_t y = 0; y < plan.tiling.num_rows; ++y)
        for (uint32_t x = 0; x < plan.tiling.num_columns; ++x)
            if (std::shared_ptr<HeifDecodedTile> tile = DecodeTile(file.Context(), file.Primary(), form, options,
                                                                   static_cast<int>(x), static_cast<int>(y))) {
                column = static_cast<int>(x), row = static_cast<int>(y);
                return tile;
            }
    return nullptr;
}

// What the reading of a file decoded already, for its first drawing.
struct Decoded {
    std::shared_ptr<heif_image> whole;
    std::shared_ptr<HeifDecodedTile> tile;
    int tileColumn = 0, tileRow = 0;
};

void DecodeInto(std::string_view data, RowSink& sink, Decoded decoded) {
    const HeifFile file(data);
    const Plan plan = PlanOf(file);
    if (!plan.valid || !plan.withinMemory) return;
    if (plan.tiles)
        DecodeTiles(file.Context(), file.Primary(), plan.tiling, plan.layout, plan.request, sink,
                    std::move(decoded.tile), decoded.tileColumn, decoded.tileRow);
    else
        DecodeWhole(file.Primary(), plan.request, sink, std::move(decoded.whole));
}

// The TIFF data of the picture's first EXIF block, empty without one. libheif hands
// the block out as stored: a big-endian offset to the TIFF header, then the data.
std::string ExifOf(const heif_image_handle* handle) {
    heif_item_id id = 0;
    if (lib().heif_image_handle_get_list_of_metadata_block_IDs(handle, "Exif", &id, 1) < 1) return {};
    const size_t size = lib().heif_image_handle_get_metadata_size(handle, id);
    if (size < 4) return {};
    std::string block(size, '\0');
    if (lib().heif_image_handle_get_metadata(handle, id, block.data()).code != heif_error_Ok) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
    const size_t offset = size_t{bytes[0]} << 24 | size_t{bytes[1]} << 16 | size_t{bytes[2]} << 8 | bytes[3];
    if (offset > size - 4) return {};
    return block.substr(4 + offset);
}

}  // namespace

THeifImage::MemoryBudget::MemoryBudget(long bytes) : previous_(decoderMemory.exchange(bytes)) {}

THeifImage::MemoryBudget::~MemoryBudget() { decoderMemory.store(previous_); }

void THeifImage::Load(std::shared_ptr<const FileBytes> bytes) {
    Header header;
    std::shared_ptr<heif_image> decoded;
    std::shared_ptr<HeifDecodedTile> tile;
    int tileColumn = 0, tileRow = 0;
    {
        // Kept with what is decoded now, which gives its memory back to it. It reads the
        // bytes where they are, which the picture holds below.
        const auto file = std::make_shared<const HeifFile>(bytes->view());
        const heif_image_handle* primary = file->Primary();
        if (!primary || !file->HoldsCodedData()) Invalid();
        header.width = lib().heif_image_handle_get_width(primary);
        header.height = lib().heif_image_handle_get_height(primary);
        // The size box's, which libheif hands out as int: beyond that range it is negative.
        const int storedWidth = lib().heif_image_handle_get_ispe_width(primary);
        const int storedHeight = lib().heif_image_handle_get_ispe_height(primary);
        if (header.width <= 0 || header.height <= 0 || int64_t{header.width} * header.height > kMaxPixels ||
            storedWidth < 0 || storedHeight < 0 || int64_t{storedWidth} * storedHeight > kMaxPixels)
            Invalid();
        // The colours: an embedded ICC profile, or one made for an nclx description.
        // The EXIF block gives the date taken; its orientation is not applied.
        header.exif = ExifOf(primary);
        header.exifOrientation = false;
        const size_t profileSize = lib().heif_image_handle_get_raw_color_profile_size(primary);
        if (profileSize > 0) {
            header.iccProfile.resize(profileSize);
            if (lib().heif_image_handle_get_raw_color_profile(primary, header.iccProfile.data()).code != heif_error_Ok)
                header.iccProfile.clear();
        } else {
            const Nclx nclx(primary);
            header.iccProfile = ProfileOfNclx(nclx.Get());
        }
        // A header that reads is not yet a picture: a grid of which no tile decodes, or
        // a picture that does not, is refused now. The picture (or tile) decoded so is
        // kept for its first drawing.
        const Plan plan = PlanOf(*file);
        if (!plan.valid) Invalid();
        if (plan.withinMemory) {
            if (plan.tiles) {
                tile = FirstTileDecoding(*file, plan, tileColumn, tileRow);
                if (!tile) Invalid();
                tile->file = file;
            } else {
                decoded = DecodedWhole(primary, plan.request, file);
                if (!decoded) Invalid();
            }
        }
    }
    Hold(std::move(bytes), std::move(header));
    firstDecode_ = std::make_shared<FirstDecode>();
    firstDecode_->image = std::move(decoded);
    firstDecode_->tile = std::move(tile);
    firstDecode_->tileColumn = tileColumn;
    firstDecode_->tileRow = tileRow;
}

void THeifImage::Decode(RowSink& sink, int /*drawnWidth*/, int /*drawnHeight*/) const {
    if (!Data()) return;
    // The picture decoded when it was read, once: later drawings decode again.
    Decoded decoded;
    if (firstDecode_) {
        const std::lock_guard<std::mutex> lock(firstDecode_->mutex);
        decoded.whole = std::move(firstDecode_->image);
        decoded.tile = std::move(firstDecode_->tile);
        decoded.tileColumn = firstDecode_->tileColumn;
        decoded.tileRow = firstDecode_->tileRow;
    }
    DecodeInto(Data()->view(), sink, std::move(decoded));
}
