#include "picture/Heif.h"

#include "base/SysUtils.h"
#include "base/Texts.h"
#include "picture/HeifLibrary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <lcms2.h>

namespace {

[[noreturn]] void Invalid() { throw EInvalidGraphic(LoadStr(IDS_INVALID_HEIF)); }

// The threads of a single coded picture's decoder (libde265, dav1d), and the most
// tiles of a grid decoded side by side.
constexpr int kCodecThreads = 2;
constexpr int kTileThreads = 4;

// libheif, loaded by the first picture read (see HeifLibrary.h).
const HeifApi& lib() { return HeifLibrary(); }

// The budget decodes are checked against (THeifImage::MemoryBudget).
std::atomic<long> decoderMemory{THeifImage::kMaxDecoderMemory};

// A file held in memory, parsed by libheif, with its primary picture; released on
// every path. The bytes must outlive it.
class HeifFile {
public:
    HeifFile(const std::string& bytes) {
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
    RowConverter(int sampleBits, Transfer transfer, bool alpha, bool premultiplied)
        : levels_(ReducedLevels(sampleBits)),
          mask_((1u << sampleBits) - 1),
          wide_(sampleBits > 8),
          alpha_(alpha),
          premultiplied_(premultiplied),
          channels_(alpha ? 4 : 3) {
        if (transfer != Transfer::Sdr) toneMap_ = std::make_unique<ToneMap>(transfer, sampleBits);
    }

    // The pixels left to right of one row: interleaved ones, or with green and blue
    // set, red, green and blue planes.
    void Convert(const uint8_t* source, const uint8_t* green, const uint8_t* blue, int left, int right,
                 uint8_t* out) const {
        for (int x = left; x < right; ++x, out += channels_) {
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
    int channels_;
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
    explicit Options(int codecThreads) : options_(lib().heif_decoding_options_alloc()) {
        if (!options_) return;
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

// The whole of one coded picture, or null when it does not decode.
std::shared_ptr<heif_image> DecodedWhole(const heif_image_handle* primary, const DecodeRequest& request) {
    const heif_chroma chroma = Planar(request) ? heif_chroma_444 : InterleavedChroma(request);
    const Options options(CodecThreads(request));
    if (!options.Get()) return nullptr;
    heif_image* image = nullptr;
    const heif_error error = lib().heif_decode_image(primary, &image, heif_colorspace_RGB, chroma, options.Get());
    if (error.code != heif_error_Ok || !image) {
        if (image) lib().heif_image_release(image);
        return nullptr;
    }
    return std::shared_ptr<heif_image>(image, [](heif_image* held) { lib().heif_image_release(held); });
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
        if (++done_ == count_) {
            const std::lock_guard<std::mutex> lock(mutex_);
            finished_.notify_all();
        }
        return true;
    }
    // Helps with the pieces left, then waits for those others are running.
    void Finish() {
        while (RunOne()) {
        }
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return done_.load() == count_; });
    }

private:
    const int count_;
    const std::function<void(int)> work_;
    std::atomic<int> next_{0}, done_{0};
    std::mutex mutex_;
    std::condition_variable finished_;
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
        }
        ready_.notify_all();
    }

private:
    TileWorkers() {
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned t = 0; t < std::min(cores, static_cast<unsigned>(kTileThreads)); ++t)
            std::thread([this] { Work(); }).detach();
    }
    void Work() {
        for (;;) {
            std::shared_ptr<TileBatch> batch;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !batches_.empty(); });
                batch = batches_.front();
            }
            if (!batch->RunOne()) {
                const std::lock_guard<std::mutex> lock(mutex_);
                if (!batches_.empty() && batches_.front() == batch) batches_.pop_front();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<TileBatch>> batches_;
};

// The decoded tiles of one row of a grid, released on every path.
struct TileRow {
    std::vector<heif_image*> tiles;
    ~TileRow() {
        for (heif_image* tile : tiles)
            if (tile) lib().heif_image_release(tile);
    }
};

// The decoding options of a grid's tiles, each tile on one thread: libde265 in the
// decoding thread itself (no worker threads, whose hand-overs lock for every row of
// blocks: a system call each on Windows, a wineserver round trip under Wine), dav1d on
// one thread of its own.
struct TileOptions {
    Options hevc{kInThread}, other{1};
    // libheif's libde265 plug-in starts as many workers as it is given threads, none
    // for a negative number; 0 would mean its default of one.
    static constexpr int kInThread = -1;
    bool Valid() const { return hevc.Get() && other.Get(); }
};

// libheif writes the message of an error into a buffer of the file, or of the grid,
// that the tiles decoded side by side share: two threads writing it at once leak or
// corrupt the heap. The calls that write one (everything but the decode of a tile's
// own image) are made one at a time. Never destroyed, like the tile workers.
std::mutex& SharedErrorBuffer() {
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// One tile of a grid, in the shown picture's place (column, row): as an image of its
// own (stored, not turned), or through libheif's tile decode, which joins it to its
// alpha tile and turns it. Null when it does not decode.
heif_image* DecodeTile(heif_context* context, const heif_image_handle* primary, bool ownImage, heif_chroma chroma,
                       const TileOptions& options, int column, int row) {
    const auto x = static_cast<uint32_t>(column), y = static_cast<uint32_t>(row);
    heif_image* tile = nullptr;
    heif_error error{heif_error_Decoder_plugin_error, heif_suberror_Unspecified, ""};
    if (ownImage) {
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
        if (handle)
            error = lib().heif_decode_image(handle, &tile, heif_colorspace_RGB, chroma,
                                            (hevc ? options.hevc : options.other).Get());
        if (handle) lib().heif_image_handle_release(handle);
    } else {
        const std::lock_guard<std::mutex> lock(SharedErrorBuffer());
        error = lib().heif_image_handle_decode_image_tile(primary, &tile, heif_colorspace_RGB, chroma,
                                                          options.other.Get(), x, y);
    }
    if (error.code != heif_error_Ok && tile) {
        lib().heif_image_release(tile);
        tile = nullptr;
    }
    return tile;
}

// A grid, as phones store their photos: decoded a row of tiles at a time, the tiles of
// a row side by side on up to kTileThreads threads, each row going down the sink as
// it is ready, so that only one row of tiles is held. The turns and mirrors apply to
// the grid as a whole: libheif says which stored tile each shown place takes, and
// the tile's pixels are turned as they are copied into the rows. A tile that does not
// decode is left black (transparent in a picture with alpha); the others are shown.
//
// Each tile of an opaque grid is decoded as an image of its own: libheif decodes the
// tiles of one grid one at a time. An alpha grid's tiles come through libheif's tile
// decode, which joins each to its alpha tile and turns it, one at a time.
void DecodeTiles(heif_context* context, const heif_image_handle* primary, const heif_image_tiling& tiling,
                 const GridLayout& layout, const DecodeRequest& request, RowSink& sink) {
    const int width = static_cast<int>(tiling.image_width), height = static_cast<int>(tiling.image_height);
    const int tileWidth = static_cast<int>(tiling.tile_width), tileHeight = static_cast<int>(tiling.tile_height);
    const TRect needed = sink.Begin(width, height, RowFormat(request.channels, request.alpha));
    if (needed.Width() <= 0 || needed.Height() <= 0) return;
    const int offsetX = layout.offsetX, offsetY = layout.offsetY;
    // In the grid's place: the shown picture lies offsetX, offsetY into it.
    const int firstColumn = (needed.Left + offsetX) / tileWidth, lastColumn = (needed.Right - 1 + offsetX) / tileWidth;
    const int columns = lastColumn - firstColumn + 1;
    const size_t pixelBytes = static_cast<size_t>(request.channels) * (request.wide ? 2 : 1);
    const heif_chroma chroma = InterleavedChroma(request);
    const bool ownImages = !request.alpha;
    // The tiles as decoded: stored, or turned by libheif.
    const bool turnHere = ownImages && layout.Turned();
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
    // The samples of one row of the needed columns, as a tile row gives them.
    std::vector<uint8_t> samples(static_cast<size_t>(columns) * tileWidth * pixelBytes);
    std::vector<uint8_t> row(static_cast<size_t>(needed.Width()) * request.channels);
    // A row of tiles decoded side by side by the tile workers, the rest of it left once
    // the reading is told to stop (the flag is the reading thread's, the tiles decode
    // on others).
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
        TileRow* const tiles = pending->tiles.get();
        pending->batch = std::make_shared<TileBatch>(columns, [=, &options](int i) {
            if (stop && stop->load(std::memory_order_relaxed)) return;
            tiles->tiles[static_cast<size_t>(i)] =
                DecodeTile(context, primary, ownImages, chroma, options, firstColumn + i, tileRow);
        });
        TileWorkers::Get().Submit(pending->batch);
        return pending;
    };
    const int firstRow = (needed.Top + offsetY) / tileHeight;
    const auto within = [&](int tileRow) { return tileRow * tileHeight - offsetY < needed.Bottom; };
    if (ReadingCancel::Requested()) return;
    std::unique_ptr<PendingRow> current = startRow(firstRow);
    for (int tileRow = firstRow; within(tileRow); ++tileRow) {
        current->batch->Finish();
        if (sink.Done() || ReadingCancel::Requested()) return;
        // The next row of tiles is decoded while this one goes down the sink: two rows
        // are held at most.
        std::unique_ptr<PendingRow> upcoming = within(tileRow + 1) ? startRow(tileRow + 1) : nullptr;
        TileRow& decoded = *current->tiles;

        // Each tile's plane, or none for a tile that did not decode.
        std::vector<const uint8_t*> planes(static_cast<size_t>(columns), nullptr);
        std::vector<int> strides(static_cast<size_t>(columns), 0);
        for (int i = 0; i < columns; ++i) {
            heif_image* tile = decoded.tiles[static_cast<size_t>(i)];
            if (!tile) continue;
            if (lib().heif_image_get_width(tile, heif_channel_interleaved) < decodedWidth ||
                lib().heif_image_get_height(tile, heif_channel_interleaved) < decodedHeight)
                continue;
            planes[static_cast<size_t>(i)] =
                lib().heif_image_get_plane_readonly(tile, heif_channel_interleaved, &strides[static_cast<size_t>(i)]);
            if (!converter && planes[static_cast<size_t>(i)])
                converter = std::make_unique<RowConverter>(SampleBits(tile, request), request.transfer, request.alpha,
                                                           request.premultiplied);
        }
        if (!converter) {
            const int bits =
                request.wide ? std::clamp(lib().heif_image_handle_get_luma_bits_per_pixel(primary), 9, 16) : 8;
            converter = std::make_unique<RowConverter>(bits, request.transfer, request.alpha, request.premultiplied);
        }

        const int top = std::max(needed.Top, tileRow * tileHeight - offsetY);
        const int bottom = std::min(needed.Bottom, (tileRow + 1) * tileHeight - offsetY);
        const size_t tileBytes = static_cast<size_t>(tileWidth) * pixelBytes;
        for (int y = top; y < bottom && !sink.Done(); ++y) {
            const int inTile = y + offsetY - tileRow * tileHeight;
            for (int i = 0; i < columns; ++i) {
                uint8_t* into = samples.data() + static_cast<size_t>(i) * tileBytes;
                const uint8_t* plane = planes[static_cast<size_t>(i)];
                const ptrdiff_t stride = strides[static_cast<size_t>(i)];
                if (!plane) {
                    std::memset(into, 0, tileBytes);
                } else if (!turnHere) {
                    std::memcpy(into, plane + inTile * stride, tileBytes);
                } else {
                    const int dy = inTile - shiftY;
                    for (int x = 0; x < tileWidth; ++x) {
                        const int dx = x - shiftX;
                        const int storedX = turn[0][0] * dx + turn[1][0] * dy;
                        const int storedY = turn[0][1] * dx + turn[1][1] * dy;
                        std::memcpy(into + static_cast<size_t>(x) * pixelBytes,
                                    plane + storedY * stride + static_cast<ptrdiff_t>(storedX) * pixelBytes,
                                    pixelBytes);
                    }
                }
            }
            const int offset = firstColumn * tileWidth - offsetX;
            converter->Convert(samples.data(), nullptr, nullptr, needed.Left - offset, needed.Right - offset,
                               row.data());
            sink.PushRow(row.data());
        }
        current = std::move(upcoming);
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
    const int64_t pixels =
        plan.tiles ? int64_t{tiling.num_columns} * tiling.tile_width * tiling.tile_height : int64_t{width} * height;
    plan.withinMemory = DecodeMemory(primary, request, pixels) <= decoderMemory.load();
    return plan;
}

// Whether any tile of a grid decodes: the first that does ends the search.
bool AnyTileDecodes(const HeifFile& file, const Plan& plan) {
    const TileOptions options;
    if (!options.Valid()) return false;
    const bool ownImages = !plan.request.alpha;
    for (uint32_t row = 0; row < plan.tiling.num_rows; ++row)
        for (uint32_t column = 0; column < plan.tiling.num_columns; ++column) {
            if (heif_image* tile =
                    DecodeTile(file.Context(), file.Primary(), ownImages, InterleavedChroma(plan.request), options,
                               static_cast<int>(column), static_cast<int>(row))) {
                lib().heif_image_release(tile);
                return true;
            }
        }
    return false;
}

void DecodeInto(const std::string& data, RowSink& sink, std::shared_ptr<heif_image> decoded) {
    const HeifFile file(data);
    const Plan plan = PlanOf(file);
    if (!plan.valid || !plan.withinMemory) return;
    if (plan.tiles)
        DecodeTiles(file.Context(), file.Primary(), plan.tiling, plan.layout, plan.request, sink);
    else
        DecodeWhole(file.Primary(), plan.request, sink, std::move(decoded));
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

void THeifImage::LoadFromBytes(std::string bytes) {
    Header header;
    std::shared_ptr<heif_image> decoded;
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
        // a picture that does not, is refused now. The picture decoded so is kept for
        // its first drawing.
        const Plan plan = PlanOf(file);
        if (!plan.valid) Invalid();
        if (plan.withinMemory) {
            if (plan.tiles) {
                if (!AnyTileDecodes(file, plan)) Invalid();
            } else {
                decoded = DecodedWhole(primary, plan.request);
                if (!decoded) Invalid();
            }
        }
    }
    Hold(std::move(bytes), std::move(header));
    firstDecode_ = std::make_shared<FirstDecode>();
    firstDecode_->image = std::move(decoded);
}

void THeifImage::Decode(RowSink& sink, int /*drawnWidth*/, int /*drawnHeight*/) const {
    if (!Data()) return;
    // The picture decoded when it was read, once: later drawings decode again.
    std::shared_ptr<heif_image> decoded;
    if (firstDecode_) {
        const std::lock_guard<std::mutex> lock(firstDecode_->mutex);
        decoded = std::move(firstDecode_->image);
    }
    DecodeInto(*Data(), sink, std::move(decoded));
}
