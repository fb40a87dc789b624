#include "picture/Resample.h"

// The inner loops here run over every pixel drawn; let GCC vectorize them, which it
// does not at -O2.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

#include <algorithm>
#include <cmath>
#include <numeric>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace resample {

namespace {

constexpr int kWeightOne = 1 << kWeightBits;
// Rows scaled across keep 8 fraction bits: a sum of weights times 8-bit values
// shifted right by this many bits.
constexpr int kAcrossShift = kWeightBits - 8;
constexpr int kDownShift = kWeightBits + 8;

// Weights of one output pixel as real numbers, for source pixels from `first` on.
void RealWeights(int sourceSize, double scale, int outputIndex, int& first, std::vector<double>& weights) {
    weights.clear();
    if (scale > 1.0) {
        // Area average: the output pixel covers [start, end) of the source.
        const double start = outputIndex * scale;
        const double end = std::min((outputIndex + 1) * scale, static_cast<double>(sourceSize));
        first = std::min(static_cast<int>(std::floor(start)), sourceSize - 1);
        for (int source = first; source < sourceSize && source < end; ++source) {
            const double overlap = std::min(end, source + 1.0) - std::max(start, static_cast<double>(source));
            weights.push_back(std::max(overlap, 0.0) / scale);
        }
    } else {
        // Bilinear between the centres of the two nearest source pixels.
        const double centre = std::clamp((outputIndex + 0.5) * scale - 0.5, 0.0, sourceSize - 1.0);
        first = static_cast<int>(std::floor(centre));
        const double fraction = centre - first;
        weights.push_back(1.0 - fraction);
        if (fraction > 0.0 && first + 1 < sourceSize) weights.push_back(fraction);
    }
}

// Rounds the weights to fixed point summing exactly to one: every weight is
// rounded down and the units left over go to the weights that lost the most
// (largest remainder), so no weight can go below zero or past one. Zero weights at
// either end are dropped.
void QuantizeWeights(const std::vector<double>& real, int& first, std::vector<uint16_t>& fixed,
                     std::vector<size_t>& order) {
    fixed.clear();
    int total = 0;
    for (double weight : real) {
        fixed.push_back(static_cast<uint16_t>(std::floor(weight * kWeightOne)));
        total += fixed.back();
    }
    int leftover = kWeightOne - total;
    order.resize(real.size());
    std::iota(order.begin(), order.end(), size_t{0});
    const auto remainder = [&](size_t i) { return real[i] * kWeightOne - fixed[i]; };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return remainder(a) > remainder(b); });
    // The real weights sum to one, so fewer units are left over than there are weights.
    for (size_t i = 0; leftover > 0 && !order.empty(); i = (i + 1) % order.size(), --leftover) ++fixed[order[i]];
    while (fixed.size() > 1 && fixed.back() == 0) fixed.pop_back();
    size_t leading = 0;
    while (leading + 1 < fixed.size() && fixed[leading] == 0) ++leading;
    fixed.erase(fixed.begin(), fixed.begin() + static_cast<std::ptrdiff_t>(leading));
    first += static_cast<int>(leading);
}

// One source row scaled across: `values` sums per output pixel (blue, green, red,
// and alpha when there are 4), with 8 fraction bits.
template <int channels, int values>
void ScaleAcross(const AxisTaps& columns, const uint8_t* pixels, uint16_t* scaled) {
    const size_t outputs = columns.first.size();
    const uint16_t* weights = columns.weights.data();
    for (size_t x = 0; x < outputs; ++x, weights += columns.maxTaps, scaled += values) {
        const uint8_t* source = pixels + static_cast<size_t>(columns.first[x] - columns.sourceBegin) * channels;
        uint32_t sums[values] = {};
        for (int tap = 0; tap < columns.count[x]; ++tap, source += channels) {
            const uint32_t weight = weights[tap];
            for (int value = 0; value < values; ++value) sums[value] += weight * source[value];
        }
        constexpr uint32_t half = 1u << (kAcrossShift - 1);
        for (int value = 0; value < values; ++value)
            scaled[value] = static_cast<uint16_t>((sums[value] + half) >> kAcrossShift);
    }
}

// A finished pixel from its blue, green, red (and alpha) values.
template <int values>
inline uint32_t PackPixel(uint32_t blue, uint32_t green, uint32_t red, uint32_t alpha) {
    return (values == 4 ? alpha : 0xFFu) << 24 | red << 16 | green << 8 | blue;
}

// Rows summed down first are narrowed to 7 fraction bits in 16 signed bits (255 << 7
// at most), which the SIMD multiply-add of 16-bit pairs takes; weights fit too.
constexpr int kNarrowShift = kWeightBits - 7;
constexpr int kNarrowedShift = kWeightBits + 7;

void Narrow(const uint32_t* __restrict sums, int16_t* __restrict narrowed, size_t count) {
    constexpr uint32_t half = 1u << (kNarrowShift - 1);
    for (size_t i = 0; i < count; ++i) narrowed[i] = static_cast<int16_t>((sums[i] + half) >> kNarrowShift);
}

// The narrowed columns combined across into finished pixels. Every output pixel
// takes columns.maxTaps source pixels (rounded up to even), the unused weights
// being zero, so the loop has a fixed length; `narrowed` holds that many pixels
// of zeros past the row.
template <int channels, int values>
void FinishAcross(const AxisTaps& columns, const int16_t* narrowed, uint32_t* out) {
    const size_t outputs = columns.first.size();
    const int taps = columns.maxTaps;
    const uint16_t* weights = columns.weights.data();
#if defined(__SSE2__)
    const auto weightOf = [&](int tap) { return tap < taps ? uint32_t{weights[tap]} : 0u; };
    // The four bytes come out as PackPixel<values> packs them, the fourth replaced
    // by opaque alpha without one.
    constexpr uint32_t opaque = values == 4 ? 0 : 0xFF000000u;
    constexpr uint32_t kept = values == 4 ? 0xFFFFFFFFu : 0x00FFFFFFu;
    const __m128i half = _mm_set1_epi32(1 << (kNarrowedShift - 1));
    for (size_t x = 0; x < outputs; ++x, weights += taps) {
        const int16_t* source = narrowed + static_cast<size_t>(columns.first[x] - columns.sourceBegin) * channels;
        __m128i total = half;
        // Two taps at a time: their values interleaved, each pair multiplied by the
        // pair of weights and added, blue, green, red and the fourth value apart.
        for (int tap = 0; tap < taps; tap += 2, source += 2 * channels) {
            const __m128i first = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source));
            const __m128i second = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + channels));
            const __m128i pairs = _mm_set1_epi32(static_cast<int>(weightOf(tap) | weightOf(tap + 1) << 16));
            total = _mm_add_epi32(total, _mm_madd_epi16(_mm_unpacklo_epi16(first, second), pairs));
        }
        total = _mm_srai_epi32(total, kNarrowedShift);
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(total, total), total);
        out[x] = (static_cast<uint32_t>(_mm_cvtsi128_si32(bytes)) & kept) | opaque;
    }
#else
    for (size_t x = 0; x < outputs; ++x, weights += taps) {
        const int16_t* source = narrowed + static_cast<size_t>(columns.first[x] - columns.sourceBegin) * channels;
        int32_t blue = 1 << (kNarrowedShift - 1), green = blue, red = blue, fourth = blue;
        for (int tap = 0; tap < taps; ++tap, source += channels) {
            const int32_t weight = weights[tap];
            blue += weight * source[0];
            green += weight * source[1];
            red += weight * source[2];
            if (channels == 4) fourth += weight * source[3];
        }
        const auto finish = [](int32_t total) { return static_cast<uint32_t>(total >> kNarrowedShift); };
        out[x] = PackPixel<values>(finish(blue), finish(green), finish(red), finish(fourth));
    }
#endif
}

void AddWeighted(uint32_t* __restrict sums, const uint8_t* __restrict pixels, size_t count, uint32_t weight) {
    for (size_t i = 0; i < count; ++i) sums[i] += weight * pixels[i];
}

void SetWeighted(uint32_t* __restrict sums, const uint8_t* __restrict pixels, size_t count, uint32_t weight) {
    for (size_t i = 0; i < count; ++i) sums[i] = weight * pixels[i];
}

}  // namespace

TRect VisibleArea(const PixelBuffer& target, const TRect& destination, const TRect& clip) {
    TRect area;
    area.Left = std::max({destination.Left, clip.Left, 0});
    area.Top = std::max({destination.Top, clip.Top, 0});
    area.Right = std::min({destination.Right, clip.Right, target.Width()});
    area.Bottom = std::min({destination.Bottom, clip.Bottom, target.Height()});
    if (area.Right < area.Left) area.Right = area.Left;
    if (area.Bottom < area.Top) area.Bottom = area.Top;
    return area;
}

AxisTaps MakeTaps(int sourceSize, int outputSize, int outputBegin, int outputEnd) {
    AxisTaps taps;
    if (sourceSize <= 0 || outputSize <= 0 || outputBegin >= outputEnd) return taps;
    const double scale = static_cast<double>(sourceSize) / outputSize;
    // Reducing by `scale` touches at most ceil(scale) + 1 source pixels per output pixel.
    const int stride = scale > 1.0 ? static_cast<int>(std::ceil(scale)) + 1 : 2;
    const size_t outputs = static_cast<size_t>(outputEnd - outputBegin);
    taps.first.resize(outputs);
    taps.count.resize(outputs);
    taps.weights.assign(outputs * static_cast<size_t>(stride), 0);
    taps.maxTaps = stride;  // also the number of source rows one output row can need
    taps.sourceBegin = sourceSize;
    std::vector<double> real;
    std::vector<uint16_t> fixed;
    std::vector<size_t> order;
    for (size_t i = 0; i < outputs; ++i) {
        int first = 0;
        RealWeights(sourceSize, scale, outputBegin + static_cast<int>(i), first, real);
        QuantizeWeights(real, first, fixed, order);
        taps.first[i] = first;
        taps.count[i] = static_cast<int>(fixed.size());
        std::copy(fixed.begin(), fixed.end(), taps.weights.begin() + static_cast<std::ptrdiff_t>(i * stride));
        taps.sourceBegin = std::min(taps.sourceBegin, first);
        taps.sourceEnd = std::max(taps.sourceEnd, first + taps.count[i]);
    }
    return taps;
}

Resampler::Resampler(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight, const TRect& visible,
                     RowFormat format, PixelRows output)
    : columns_(MakeTaps(sourceWidth, outputWidth, visible.Left, visible.Right)),
      rows_(MakeTaps(sourceHeight, outputHeight, visible.Top, visible.Bottom)),
      channels_(format.channels),
      values_(format.alpha && format.channels == 4 ? 4 : 3),
      output_(output),
      nextSourceRow_(rows_.sourceBegin),
      rowsFirst_(sourceHeight > outputHeight),
      sameSize_(sourceWidth == outputWidth && sourceHeight == outputHeight) {
    if (sameSize_) return;
    if (rowsFirst_) {
        // Each source row adds to at most two output rows when reducing.
        const size_t width = static_cast<size_t>(columns_.sourceEnd - columns_.sourceBegin);
        sums_.resize(width * channels_ * 2);
        // Zeros past the row for the fixed-length tap loop: taps rounded up to even,
        // and the fourth value a 3-channel pixel loads.
        narrowed_.resize((width + static_cast<size_t>(columns_.maxTaps) + 2) * channels_);
    } else {
        const size_t rowValues = columns_.first.size() * static_cast<size_t>(values_);
        ring_.resize(rowValues * static_cast<size_t>(std::max(rows_.maxTaps, 1)));
        sums_.resize(rowValues);
    }
}

void Resampler::ScaleRow(const uint8_t* pixels, uint16_t* scaled) const {
    if (values_ == 4)
        ScaleAcross<4, 4>(columns_, pixels, scaled);
    else if (channels_ == 4)
        ScaleAcross<4, 3>(columns_, pixels, scaled);
    else
        ScaleAcross<3, 3>(columns_, pixels, scaled);
}

void Resampler::PushRow(const uint8_t* pixels) {
    if (Done() || nextSourceRow_ >= rows_.sourceEnd || columns_.first.empty()) return;
    if (sameSize_) {
        // Drawn at its natural size: the pixels are only repacked.
        uint32_t* out = output_.Row(nextOutputRow_);
        const size_t width = columns_.first.size();
        if (values_ == 4)
            for (size_t x = 0; x < width; ++x, pixels += 4)
                out[x] = PackPixel<4>(pixels[0], pixels[1], pixels[2], pixels[3]);
        else
            for (size_t x = 0; x < width; ++x, pixels += channels_)
                out[x] = PackPixel<3>(pixels[0], pixels[1], pixels[2], 0xFF);
        ++nextOutputRow_;
        ++nextSourceRow_;
        return;
    }
    if (rowsFirst_) {
        PushRowDownFirst(pixels);
        return;
    }
    const size_t rowValues = columns_.first.size() * static_cast<size_t>(values_);
    const size_t slot = static_cast<size_t>((nextSourceRow_ - rows_.sourceBegin) % rows_.maxTaps);
    ScaleRow(pixels, ring_.data() + slot * rowValues);
    while (!Done()) {
        const int row = nextOutputRow_;
        if (rows_.first[row] + rows_.count[row] - 1 > nextSourceRow_) break;
        EmitRow(row);
        ++nextOutputRow_;
    }
    ++nextSourceRow_;
}

// Reducing the height: the source rows are summed down into the output rows they
// cover, and a finished output row is combined across. Tall, thin pictures then
// cost no more than their pixels.
void Resampler::PushRowDownFirst(const uint8_t* pixels) {
    const int y = nextSourceRow_;
    const size_t rowValues = sums_.size() / 2;
    const int outputRows = static_cast<int>(rows_.first.size());
    for (int row = nextOutputRow_; row < outputRows && row < nextOutputRow_ + 2 && rows_.first[row] <= y; ++row) {
        const int tap = y - rows_.first[row];
        if (tap >= rows_.count[row]) continue;
        uint32_t* sums = sums_.data() + static_cast<size_t>(row % 2) * rowValues;
        const uint32_t weight = rows_.weights[static_cast<size_t>(row) * rows_.maxTaps + tap];
        if (tap == 0)
            SetWeighted(sums, pixels, rowValues, weight);
        else
            AddWeighted(sums, pixels, rowValues, weight);
    }
    while (!Done()) {
        const int row = nextOutputRow_;
        if (rows_.first[row] + rows_.count[row] - 1 > y) break;
        Narrow(sums_.data() + static_cast<size_t>(row % 2) * rowValues, narrowed_.data(), rowValues);
        if (values_ == 4)
            FinishAcross<4, 4>(columns_, narrowed_.data(), output_.Row(row));
        else if (channels_ == 4)
            FinishAcross<4, 3>(columns_, narrowed_.data(), output_.Row(row));
        else
            FinishAcross<3, 3>(columns_, narrowed_.data(), output_.Row(row));
        ++nextOutputRow_;
    }
    ++nextSourceRow_;
}

void Resampler::EmitRow(int outputRow) {
    const size_t rowValues = sums_.size();
    const uint16_t* weights = rows_.weights.data() + static_cast<size_t>(outputRow) * rows_.maxTaps;
    uint32_t* sums = sums_.data();
    for (int tap = 0; tap < rows_.count[outputRow]; ++tap) {
        const int sourceRow = rows_.first[outputRow] + tap;
        const size_t slot = static_cast<size_t>((sourceRow - rows_.sourceBegin) % rows_.maxTaps);
        const uint16_t* scaled = ring_.data() + slot * rowValues;
        const uint32_t weight = weights[tap];
        if (tap == 0)
            for (size_t i = 0; i < rowValues; ++i) sums[i] = weight * scaled[i];
        else
            for (size_t i = 0; i < rowValues; ++i) sums[i] += weight * scaled[i];
    }
    constexpr uint32_t half = 1u << (kDownShift - 1);
    uint32_t* out = output_.Row(outputRow);
    const size_t width = rowValues / static_cast<size_t>(values_);
    const auto finish = [&](size_t at) { return (sums[at] + half) >> kDownShift; };
    if (values_ == 4)
        for (size_t x = 0; x < width; ++x)
            out[x] = PackPixel<4>(finish(4 * x), finish(4 * x + 1), finish(4 * x + 2), finish(4 * x + 3));
    else
        for (size_t x = 0; x < width; ++x)
            out[x] = PackPixel<3>(finish(3 * x), finish(3 * x + 1), finish(3 * x + 2), 0xFF);
}

}  // namespace resample
