// Smooth scaling of a picture into the visible part of its destination rectangle,
// fed one source row at a time so that memory stays near the size of the output.
// Reducing averages the source area under each output pixel; enlarging
// interpolates bilinearly between pixel centres. No pixel is ever dropped.
#pragma once

#include "base/Types.h"
#include "picture/PictureRows.h"
#include "picture/PixelBuffer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace resample {

// The part of `destination` that lies inside `clip` and inside the target; empty
// (zero width or height) when nothing of the picture is seen.
TRect VisibleArea(const PixelBuffer& target, const TRect& destination, const TRect& clip);
inline bool IsEmpty(const TRect& area) { return area.Width() <= 0 || area.Height() <= 0; }

// Rows of 0xAARRGGBB pixels somewhere in memory: row y starts at first + y * stride.
struct PixelRows {
    uint32_t* first = nullptr;
    size_t stride = 0;
    uint32_t* Row(int y) const { return first + static_cast<size_t>(y) * stride; }
};
// The area of a pixel buffer whose top left is (left, top).
inline PixelRows RowsOf(PixelBuffer& buffer, int left = 0, int top = 0) {
    return {buffer.Row(top) + left, static_cast<size_t>(buffer.Width())};
}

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
// rectangle) into `output`, whose row 0 starts at the top left of `visible`.
// Source rows come in order from FirstRow() to EndRow() - 1, each holding the
// columns FirstColumn() to EndColumn() - 1 in the row format. Output pixels are
// premultiplied 0xAARRGGBB, with alpha 0xFF for a format without alpha.
class Resampler {
public:
    Resampler(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight, const TRect& visible,
              RowFormat format, PixelRows output);
    Resampler(int sourceWidth, int sourceHeight, int outputWidth, int outputHeight, const TRect& visible,
              RowFormat format, PixelBuffer& output)
        : Resampler(sourceWidth, sourceHeight, outputWidth, outputHeight, visible, format, RowsOf(output)) {}
    int FirstColumn() const { return columns_.sourceBegin; }
    int EndColumn() const { return columns_.sourceEnd; }
    int FirstRow() const { return rows_.sourceBegin; }
    int EndRow() const { return rows_.sourceEnd; }
    void PushRow(const uint8_t* pixels);
    // True once every output row has been written.
    bool Done() const { return nextOutputRow_ >= static_cast<int>(rows_.first.size()); }
    // Output rows written so far, from the top of `visible`.
    int RowsWritten() const { return nextOutputRow_; }

private:
    void ScaleRow(const uint8_t* pixels, uint16_t* scaled) const;
    void EmitRow(int outputRow);
    void PushRowDownFirst(const uint8_t* pixels);

    AxisTaps columns_;
    AxisTaps rows_;
    int channels_;
    int values_;  // values kept per output pixel: 3, or 4 with alpha
    PixelRows output_;
    int nextSourceRow_;
    int nextOutputRow_ = 0;
    bool rowsFirst_;  // reducing the height: rows are summed down before across
    bool sameSize_;   // drawn at the natural size
    // Rows scaled across (values_ per output pixel, 8 fraction bits), the last
    // rows_.maxTaps of them.
    std::vector<uint16_t> ring_;
    // Sums of output rows: scaled across, or (rows first) two rows of source width.
    std::vector<uint32_t> sums_;
    // Rows first: a finished row of sums narrowed for combining across.
    std::vector<int16_t> narrowed_;
};

}  // namespace resample
