#include "vcl/Resample.h"

#include <algorithm>
#include <cmath>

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

void CopyInto(PixelBuffer& target, const PixelBuffer& pixels, const TRect& visible) {
    for (int y = 0; y < pixels.Height(); ++y)
        std::copy(pixels.Row(y), pixels.Row(y) + pixels.Width(), target.Row(visible.Top + y) + visible.Left);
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
                     int channels, PixelBuffer& output)
    : columns_(MakeTaps(sourceWidth, outputWidth, visible.Left, visible.Right)),
      rows_(MakeTaps(sourceHeight, outputHeight, visible.Top, visible.Bottom)),
      channels_(channels),
      output_(output),
      nextSourceRow_(rows_.sourceBegin) {
    const size_t rowValues = columns_.first.size() * 3;
    ring_.resize(rowValues * static_cast<size_t>(std::max(rows_.maxTaps, 1)));
    sums_.resize(rowValues);
}

void Resampler::ScaleRow(const uint8_t* pixels, uint16_t* scaled) const {
    if (channels_ == 4)
        ScaleAcross<4>(columns_, pixels, scaled);
    else
        ScaleAcross<3>(columns_, pixels, scaled);
}

void Resampler::PushRow(const uint8_t* pixels) {
    if (Done() || nextSourceRow_ >= rows_.sourceEnd || columns_.first.empty()) return;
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
