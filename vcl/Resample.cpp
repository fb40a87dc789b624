#include "vcl/Resample.h"

// The inner loops here run over every pixel drawn; let GCC vectorize them, which it
// does not at -O2.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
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

// Rounds the weights to fixed point summing exactly to one, dropping zero weights
// at either end.
void QuantizeWeights(const std::vector<double>& real, int& first, std::vector<uint16_t>& fixed) {
    fixed.clear();
    int total = 0;
    size_t largest = 0;
    for (size_t i = 0; i < real.size(); ++i) {
        fixed.push_back(static_cast<uint16_t>(std::lround(real[i] * kWeightOne)));
        total += fixed.back();
        if (real[i] > real[largest]) largest = i;
    }
    fixed[largest] = static_cast<uint16_t>(fixed[largest] + (kWeightOne - total));
    while (fixed.size() > 1 && fixed.back() == 0) fixed.pop_back();
    size_t leading = 0;
    while (leading + 1 < fixed.size() && fixed[leading] == 0) ++leading;
    fixed.erase(fixed.begin(), fixed.begin() + static_cast<std::ptrdiff_t>(leading));
    first += static_cast<int>(leading);
}

template <int channels>
void ScaleAcross(const AxisTaps& columns, const uint8_t* pixels, uint16_t* scaled) {
    const size_t outputs = columns.first.size();
    const uint16_t* weights = columns.weights.data();
    for (size_t x = 0; x < outputs; ++x, weights += columns.maxTaps, scaled += 3) {
        const uint8_t* source = pixels + static_cast<size_t>(columns.first[x] - columns.sourceBegin) * channels;
        uint32_t blue = 0, green = 0, red = 0;
        for (int tap = 0; tap < columns.count[x]; ++tap, source += channels) {
            const uint32_t weight = weights[tap];
            blue += weight * source[0];
            green += weight * source[1];
            red += weight * source[2];
        }
        constexpr uint32_t half = 1u << (kAcrossShift - 1);
        scaled[0] = static_cast<uint16_t>((blue + half) >> kAcrossShift);
        scaled[1] = static_cast<uint16_t>((green + half) >> kAcrossShift);
        scaled[2] = static_cast<uint16_t>((red + half) >> kAcrossShift);
    }
}

// Rows summed down first: each value is a sum of weights times 8-bit values; the
// columns are then combined across into finished pixels.
template <int channels>
void FinishAcross(const AxisTaps& columns, const uint32_t* sums, uint32_t* out) {
    const size_t outputs = columns.first.size();
    const uint16_t* weights = columns.weights.data();
    constexpr int shift = 2 * kWeightBits;
    constexpr uint64_t half = uint64_t{1} << (shift - 1);
    for (size_t x = 0; x < outputs; ++x, weights += columns.maxTaps) {
        const uint32_t* source = sums + static_cast<size_t>(columns.first[x] - columns.sourceBegin) * channels;
        uint64_t blue = 0, green = 0, red = 0;
        for (int tap = 0; tap < columns.count[x]; ++tap, source += channels) {
            const uint64_t weight = weights[tap];
            blue += weight * source[0];
            green += weight * source[1];
            red += weight * source[2];
        }
        out[x] = static_cast<uint32_t>((red + half) >> shift) << 16 |
                 static_cast<uint32_t>((green + half) >> shift) << 8 | static_cast<uint32_t>((blue + half) >> shift);
    }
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

// Memory for a picture of a screen's size. On Linux it is asked for in huge pages:
// a fresh buffer of small pages costs one page fault per 4 KB when first written.
uint32_t* AllocatePixels(size_t count) {
    const size_t bytes = count * sizeof(uint32_t);
#if defined(__linux__)
    constexpr size_t kHugePage = size_t{2} << 20;
    if (bytes >= kHugePage) {
        void* memory = nullptr;
        if (posix_memalign(&memory, kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage) != 0) return nullptr;
        madvise(memory, bytes, MADV_HUGEPAGE);
        return static_cast<uint32_t*>(memory);
    }
#endif
    return static_cast<uint32_t*>(std::malloc(bytes));
}

void DrawnPicture::Release::operator()(uint32_t* pixels) const { std::free(pixels); }

void DrawnPicture::Keep(const PixelBuffer& target, const TRect& destination, const TRect& visible) {
    pixels_.reset(AllocatePixels(static_cast<size_t>(visible.Width()) * static_cast<size_t>(visible.Height())));
    if (!pixels_) return;
    destination_ = destination;
    visible_ = visible;
    uint32_t* out = pixels_.get();
    for (int y = visible.Top; y < visible.Bottom; ++y, out += visible.Width())
        std::copy(target.Row(y) + visible.Left, target.Row(y) + visible.Right, out);
}

void DrawnPicture::CopyInto(PixelBuffer& target) const {
    const uint32_t* in = pixels_.get();
    for (int y = visible_.Top; y < visible_.Bottom; ++y, in += visible_.Width())
        std::copy(in, in + visible_.Width(), target.Row(y) + visible_.Left);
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
    for (size_t i = 0; i < outputs; ++i) {
        int first = 0;
        RealWeights(sourceSize, scale, outputBegin + static_cast<int>(i), first, real);
        QuantizeWeights(real, first, fixed);
        taps.first[i] = first;
        taps.count[i] = static_cast<int>(fixed.size());
        std::copy(fixed.begin(), fixed.end(), taps.weights.begin() + static_cast<std::ptrdiff_t>(i * stride));
        taps.sourceBegin = std::min(taps.sourceBegin, first);
        taps.sourceEnd = std::max(taps.sourceEnd, first + taps.count[i]);
    }
    return taps;
}

Resampler::Resampler(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight, const TRect& visible,
                     int channels, PixelRows output)
    : columns_(MakeTaps(sourceWidth, outputWidth, visible.Left, visible.Right)),
      rows_(MakeTaps(sourceHeight, outputHeight, visible.Top, visible.Bottom)),
      channels_(channels),
      output_(output),
      nextSourceRow_(rows_.sourceBegin),
      rowsFirst_(sourceHeight > outputHeight),
      sameSize_(sourceWidth == outputWidth && sourceHeight == outputHeight) {
    if (sameSize_) return;
    if (rowsFirst_) {
        // Each source row adds to at most two output rows when reducing.
        sums_.resize(static_cast<size_t>(columns_.sourceEnd - columns_.sourceBegin) * channels_ * 2);
    } else {
        const size_t rowValues = columns_.first.size() * 3;
        ring_.resize(rowValues * static_cast<size_t>(std::max(rows_.maxTaps, 1)));
        sums_.resize(rowValues);
    }
}

void Resampler::ScaleRow(const uint8_t* pixels, uint16_t* scaled) const {
    if (channels_ == 4)
        ScaleAcross<4>(columns_, pixels, scaled);
    else
        ScaleAcross<3>(columns_, pixels, scaled);
}

void Resampler::PushRow(const uint8_t* pixels) {
    if (Done() || nextSourceRow_ >= rows_.sourceEnd || columns_.first.empty()) return;
    if (sameSize_) {
        // Drawn at its natural size: the pixels are only repacked.
        uint32_t* out = output_.Row(nextOutputRow_);
        const size_t width = columns_.first.size();
        for (size_t x = 0; x < width; ++x, pixels += channels_)
            out[x] = static_cast<uint32_t>(pixels[2]) << 16 | static_cast<uint32_t>(pixels[1]) << 8 | pixels[0];
        ++nextOutputRow_;
        ++nextSourceRow_;
        return;
    }
    if (rowsFirst_) {
        PushRowDownFirst(pixels);
        return;
    }
    const size_t rowValues = columns_.first.size() * 3;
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
        const uint32_t* sums = sums_.data() + static_cast<size_t>(row % 2) * rowValues;
        if (channels_ == 4)
            FinishAcross<4>(columns_, sums, output_.Row(row));
        else
            FinishAcross<3>(columns_, sums, output_.Row(row));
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
    const size_t width = rowValues / 3;
    for (size_t x = 0; x < width; ++x) {
        const uint32_t blue = (sums[3 * x] + half) >> kDownShift;
        const uint32_t green = (sums[3 * x + 1] + half) >> kDownShift;
        const uint32_t red = (sums[3 * x + 2] + half) >> kDownShift;
        out[x] = (red << 16) | (green << 8) | blue;
    }
}

}  // namespace resample
