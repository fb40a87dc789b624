// Smooth scaling of a picture into the visible part of its destination rectangle,
// fed one source row at a time so that memory stays near the size of the output.
// Reducing averages the source area under each output pixel; enlarging
// interpolates bilinearly between pixel centres. No pixel is ever dropped.
#pragma once

#include "vcl/Graphics.h"
#include "vcl/Types.h"

#include <cstdint>
#include <vector>

namespace resample {

// The part of `destination` that lies inside `clip` and inside the target; empty
// (zero width or height) when nothing of the picture is seen.
TRect VisibleArea(const PixelBuffer& target, const TRect& destination, const TRect& clip);
inline bool IsEmpty(const TRect& area) { return area.Width() <= 0 || area.Height() <= 0; }

// Copies `pixels`, which hold the area `visible` of the target, into the target.
void CopyInto(PixelBuffer& target, const PixelBuffer& pixels, const TRect& visible);

// Fixed-point weights (summing to 1 << kWeightBits) of the source pixels along one
// axis for each output pixel in a range.
struct AxisTaps {
    std::vector<int> first;         // first source index per output pixel
    std::vector<int> count;         // number of source pixels per output pixel
    std::vector<uint16_t> weights;  // maxTaps per output pixel
    int maxTaps = 0;
    int sourceBegin = 0;  // source pixels [sourceBegin, sourceEnd) are needed
    int sourceEnd = 0;
};
constexpr int kWeightBits = 14;

// Output pixels [outputBegin, outputEnd) of `sourceSize` pixels scaled to
// `outputSize` pixels.
AxisTaps MakeTaps(int sourceSize, int outputSize, int outputBegin, int outputEnd);

// Scales a picture of sourceWidth x sourceHeight to a rectangle of outputWidth x
// outputHeight, producing only the part `visible` of it (relative to that
// rectangle) into `output`, whose pixel (0, 0) is the top left of `visible`.
// Source rows come in order from FirstRow() to EndRow() - 1, each holding the
// columns FirstColumn() to EndColumn() - 1 as `channels` bytes per pixel: blue,
// green, red (and one ignored byte when channels is 4).
class Resampler {
public:
    Resampler(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight, const TRect& visible,
              int channels, PixelBuffer& output);
    int FirstColumn() const { return columns_.sourceBegin; }
    int EndColumn() const { return columns_.sourceEnd; }
    int FirstRow() const { return rows_.sourceBegin; }
    int EndRow() const { return rows_.sourceEnd; }
    void PushRow(const uint8_t* pixels);
    // True once every output row has been written.
    bool Done() const { return nextOutputRow_ >= static_cast<int>(rows_.first.size()); }

private:
    void ScaleRow(const uint8_t* pixels, uint16_t* scaled) const;
    void EmitRow(int outputRow);

    AxisTaps columns_;
    AxisTaps rows_;
    int channels_;
    PixelBuffer& output_;
    int nextSourceRow_;
    int nextOutputRow_ = 0;
    // Rows scaled across (3 values per output pixel, 8 fraction bits), the last
    // rows_.maxTaps of them.
    std::vector<uint16_t> ring_;
    std::vector<uint32_t> sums_;
};

// What a graphic drew last: repainting the same area copies these pixels again
// instead of decoding the picture anew.
struct DrawnPicture {
    TRect destination;
    TRect visible;
    PixelBuffer pixels;
    bool Matches(const TRect& newDestination, const TRect& newVisible) const {
        return pixels.Width() > 0 && destination == newDestination && visible == newVisible;
    }
    void Clear() { *this = DrawnPicture(); }
};

}  // namespace resample
