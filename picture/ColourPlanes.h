// Colour samples as decoders keep them (luma and two colour differences, each a
// plane of its own) turned into the pixels of a row: blue, green, red and a zero
// byte, four bytes a pixel. A JPEG's in libjpeg's arithmetic, a HEIF picture's in
// libheif's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// `count` pixels from a row's three planes into `pixels` (4 bytes each). The
// colours are exactly those of libjpeg's own conversion, so that a picture looks
// the same whichever thread converts it.
void PlanesToPixels(const uint8_t* luma, const uint8_t* blueDifference, const uint8_t* redDifference, uint8_t* pixels,
                    int count);

// The factors that turn Y'CbCr samples of 8 bits into red, green and blue, with
// kYCbCrFractionBits fraction bits: libheif's conversion in whole numbers.
constexpr int kYCbCrFractionBits = 13;
struct YCbCrMatrix {
    int16_t luma = 0;                                                         // of luma less lumaOffset
    int16_t lumaOffset = 0;                                                   // 16 in limited range
    int16_t redFromCr = 0, greenFromCb = 0, greenFromCr = 0, blueFromCb = 0;  // of the differences less 128
};

// The factors of an nclx description's matrix and range as libheif takes them: BT.601
// for a matrix it has no factors for. False for the matrices that are no plain linear
// combination of luma and colour differences (0 identity, 8 and 16 YCgCo, 12 and 13
// derived from the primaries), which are left to libheif.
bool YCbCrMatrixOf(int matrixCoefficients, bool fullRange, YCbCrMatrix& matrix);

// One decoded picture's Y'CbCr planes of 8-bit samples, the colour differences at
// full size (4:4:4) or at half the width and height (4:2:0).
struct YCbCrPlanes {
    const uint8_t* luma = nullptr;
    const uint8_t* blueDifference = nullptr;
    const uint8_t* redDifference = nullptr;
    ptrdiff_t lumaStride = 0, blueStride = 0, redStride = 0;
    int width = 0, height = 0;  // of the luma plane
    bool halfChroma = false;    // 4:2:0
};

// Rows of such planes as blue, green, red and a zero byte. 4:2:0 chroma is upsampled
// bilinearly exactly as libheif does it (weights 3:1 between the nearest samples,
// edges repeated), so that a picture looks as libheif's own conversion of it, to a
// level of rounding.
class YCbCrRows {
public:
    // Pixels left to right - 1 of row y, four bytes each.
    void Convert(const YCbCrPlanes& planes, const YCbCrMatrix& matrix, int y, int left, int right, uint8_t* pixels);

private:
    void UpsampleRow(const uint8_t* chroma, ptrdiff_t stride, const YCbCrPlanes& planes, int y,
                     std::vector<uint8_t>& row);

    std::vector<uint16_t> sums_;  // one row of chroma summed down, four times its level
    std::vector<uint8_t> blue_, red_;
};
