#include "picture/ColourPlanes.h"

#include <cmath>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// JFIF's conversion in libjpeg's integer arithmetic: each factor fixed at 16
// fraction bits, the colour differences centred on 128, each term rounded, the sum
// clamped to a byte:
//   red   = luma + round(1.402 Cr)
//   blue  = luma + round(1.772 Cb)
//   green = luma + round(-0.34414 Cb - 0.71414 Cr)
namespace {

constexpr int kFractionBits = 16;
constexpr int32_t kOne = 1 << kFractionBits;
constexpr int32_t kOneHalf = 1 << (kFractionBits - 1);
constexpr int32_t Fix(double factor) { return static_cast<int32_t>(factor * kOne + 0.5); }
constexpr int32_t kRedFromCr = Fix(1.40200);
constexpr int32_t kBlueFromCb = Fix(1.77200);
constexpr int32_t kGreenFromCb = -Fix(0.34414);
constexpr int32_t kGreenFromCr = -Fix(0.71414);

uint8_t Clamped(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

void ConvertOne(int32_t luma, int32_t cb, int32_t cr, uint8_t* pixel) {
    pixel[3] = 0;
    cb -= 128;
    cr -= 128;
    pixel[0] = Clamped(luma + ((kBlueFromCb * cb + kOneHalf) >> kFractionBits));
    pixel[1] = Clamped(luma + ((kGreenFromCb * cb + kGreenFromCr * cr + kOneHalf) >> kFractionBits));
    pixel[2] = Clamped(luma + ((kRedFromCr * cr + kOneHalf) >> kFractionBits));
}

#if defined(__SSE2__)
// Sixteen-bit lanes multiply by factors below 2^15 only, so each factor is split
// into whole units of kOne, added as multiples of the difference (exact, since they
// leave the fraction bits untouched), and a remainder in 16 bits.
constexpr int32_t kRedRest = kRedFromCr - kOne;        // red: Cr + (rest Cr + half) >> 16
constexpr int32_t kBlueRest = kBlueFromCb - 2 * kOne;  // blue: 2 Cb + (rest Cb + half) >> 16
constexpr int32_t kGreenCrRest = kGreenFromCr + kOne;  // green: -Cr + (..Cb + rest Cr + half) >> 16
static_assert(kRedRest > -32768 && kRedRest < 32768 && kBlueRest > -32768 && kBlueRest < 32768 &&
              kGreenFromCb > -32768 && kGreenCrRest < 32768);

// (a * factorA + b * factorB + kOneHalf) >> 16 for eight lanes of a and b.
__m128i RoundedProducts(__m128i a, __m128i b, __m128i factors, __m128i half) {
    const __m128i low = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(a, b), factors), half), 16);
    const __m128i high = _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(a, b), factors), half), 16);
    return _mm_packs_epi32(low, high);
}

// Eight pixels' blue, green, red (16-bit lanes, clamped to bytes here), with a zero
// fourth byte.
void StoreEight(__m128i blue, __m128i green, __m128i red, uint8_t* pixels) {
    const __m128i blueGreen = _mm_unpacklo_epi8(_mm_packus_epi16(blue, blue), _mm_packus_epi16(green, green));
    const __m128i redZero = _mm_unpacklo_epi8(_mm_packus_epi16(red, red), _mm_setzero_si128());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels), _mm_unpacklo_epi16(blueGreen, redZero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pixels + 16), _mm_unpackhi_epi16(blueGreen, redZero));
}
#endif

}  // namespace

void PlanesToPixels(const uint8_t* luma, const uint8_t* blueDifference, const uint8_t* redDifference, uint8_t* pixels,
                    int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i centre = _mm_set1_epi16(128);
    const __m128i half = _mm_set1_epi32(kOneHalf);
    const __m128i redFactors = _mm_set1_epi32(kRedRest & 0xFFFF);
    const __m128i blueFactors = _mm_set1_epi32(kBlueRest & 0xFFFF);
    const __m128i greenFactors = _mm_set1_epi32((kGreenFromCb & 0xFFFF) | (kGreenCrRest << 16));
    for (; x + 8 <= count; x += 8) {
        const auto load = [x, zero](const uint8_t* plane) {
            return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + x)), zero);
        };
        const __m128i y = load(luma);
        const __m128i cb = _mm_sub_epi16(load(blueDifference), centre);
        const __m128i cr = _mm_sub_epi16(load(redDifference), centre);
        const __m128i red = _mm_add_epi16(_mm_add_epi16(y, cr), RoundedProducts(cr, zero, redFactors, half));
        const __m128i blue =
            _mm_add_epi16(_mm_add_epi16(y, _mm_add_epi16(cb, cb)), RoundedProducts(cb, zero, blueFactors, half));
        const __m128i green = _mm_add_epi16(_mm_sub_epi16(y, cr), RoundedProducts(cb, cr, greenFactors, half));
        StoreEight(blue, green, red, pixels + 4 * x);
    }
#endif
    for (; x < count; ++x) ConvertOne(luma[x], blueDifference[x], redDifference[x], pixels + 4 * x);
}

namespace {

// Kr and Kb of the matrices libheif knows (ITU-T H.273), none for the rest.
bool LumaWeights(int matrixCoefficients, double& kr, double& kb) {
    // libheif keeps them as float: so are they taken here.
    switch (matrixCoefficients) {
    case 1: kr = 0.2126f, kb = 0.0722f; return true;
    case 4: kr = 0.30f, kb = 0.11f; return true;
    case 5:
    case 6: kr = 0.299f, kb = 0.114f; return true;
    case 7: kr = 0.212f, kb = 0.087f; return true;
    case 9:
    case 10: kr = 0.2627f, kb = 0.0593f; return true;
    default: return false;
    }
}

int16_t Fixed(double factor) { return static_cast<int16_t>(std::lround(factor * (1 << kYCbCrFractionBits))); }

uint8_t ClampedLevel(int32_t value) { return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value); }

constexpr int32_t kYCbCrHalf = 1 << (kYCbCrFractionBits - 1);

}  // namespace

bool YCbCrMatrixOf(int matrixCoefficients, bool fullRange, YCbCrMatrix& matrix) {
    if (matrixCoefficients == 0 || matrixCoefficients == 8 || matrixCoefficients == 16 || matrixCoefficients == 12 ||
        matrixCoefficients == 13)
        return false;
    // BT.601's factors as libheif rounds them, for a matrix it has none for.
    double redFromCr = 1.402f, greenFromCb = -0.344136f, greenFromCr = -0.714136f, blueFromCb = 1.772f;
    double kr = 0, kb = 0;
    if (LumaWeights(matrixCoefficients, kr, kb)) {
        redFromCr = 2 * (1 - kr);
        greenFromCb = 2 * kb * (1 - kb) / (kb + kr - 1);
        greenFromCr = 2 * kr * (1 - kr) / (kb + kr - 1);
        blueFromCb = 2 * (1 - kb);
    }
    // Limited range stretched as libheif stretches it.
    const double luma = fullRange ? 1.0 : 1.1689f, chroma = fullRange ? 1.0 : 1.1429f;
    matrix.luma = Fixed(luma);
    matrix.lumaOffset = fullRange ? 0 : 16;
    matrix.redFromCr = Fixed(redFromCr * chroma);
    matrix.greenFromCb = Fixed(greenFromCb * chroma);
    matrix.greenFromCr = Fixed(greenFromCr * chroma);
    matrix.blueFromCb = Fixed(blueFromCb * chroma);
    return true;
}

// libheif's bilinear upsampling of 4:2:0 chroma: down, each luma row between its
// two nearest chroma rows by 3:1 (the first row, and the last of an even height,
// take their chroma row alone), then across alike, the sums rounded once for the
// pixels inside and once per direction at the edges; kept here as sums of four
// times the level, which gives the same roundings.
void YCbCrRows::UpsampleRow(const uint8_t* chroma, ptrdiff_t stride, const YCbCrPlanes& planes, int y,
                            std::vector<uint8_t>& row) {
    const int width = planes.width, height = planes.height;
    const int chromaWidth = (width + 1) / 2;
    sums_.resize(static_cast<size_t>(chromaWidth));
    row.resize(static_cast<size_t>(width));
    // The chroma rows of this row and their weights.
    int upper = y / 2, lower = upper, upperWeight = 4;
    if (y > 0 && !(y == height - 1 && height % 2 == 0)) {
        if (y % 2 == 1) {
            lower = upper + 1, upperWeight = 3;
        } else {
            upper = y / 2 - 1, lower = y / 2, upperWeight = 1;
        }
    }
    const uint8_t* a = chroma + upper * stride;
    const uint8_t* b = chroma + lower * stride;
    const uint16_t wa = static_cast<uint16_t>(upperWeight), wb = static_cast<uint16_t>(4 - upperWeight);
    uint16_t* sums = sums_.data();
    int k = 0;
#if defined(__SSE2__)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i weightA = _mm_set1_epi16(static_cast<int16_t>(wa)),
                      weightB = _mm_set1_epi16(static_cast<int16_t>(wb));
        for (; k + 16 <= chromaWidth; k += 16) {
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + k));
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + k));
            const __m128i low = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(va, zero), weightA),
                                              _mm_mullo_epi16(_mm_unpacklo_epi8(vb, zero), weightB));
            const __m128i high = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(va, zero), weightA),
                                               _mm_mullo_epi16(_mm_unpackhi_epi8(vb, zero), weightB));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k), low);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k + 8), high);
        }
    }
#endif
    for (; k < chromaWidth; ++k) sums[k] = static_cast<uint16_t>(wa * a[k] + wb * b[k]);

    uint8_t* out = row.data();
    out[0] = static_cast<uint8_t>((sums[0] + 2) >> 2);
    // Pairs of pixels between chroma samples k and k + 1: 2k + 1 nearer k, 2k + 2
    // nearer k + 1.
    const int pairs = (width - 1) / 2;
    k = 0;
#if defined(__SSE2__)
    {
        const __m128i eight = _mm_set1_epi16(8);
        for (; k + 8 <= pairs; k += 8) {
            const __m128i near = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + k));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + k + 1));
            const __m128i odd = _mm_srli_epi16(
                _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(near, near), _mm_add_epi16(near, next)), eight), 4);
            const __m128i even = _mm_srli_epi16(
                _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(next, next), _mm_add_epi16(next, near)), eight), 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * k + 1),
                             _mm_unpacklo_epi8(_mm_packus_epi16(odd, odd), _mm_packus_epi16(even, even)));
        }
    }
#endif
    for (; k < pairs; ++k) {
        out[2 * k + 1] = static_cast<uint8_t>((3 * sums[k] + sums[k + 1] + 8) >> 4);
        out[2 * k + 2] = static_cast<uint8_t>((sums[k] + 3 * sums[k + 1] + 8) >> 4);
    }
    if (width % 2 == 0 && width > 1) out[width - 1] = static_cast<uint8_t>((sums[width / 2 - 1] + 2) >> 2);
}

void YCbCrRows::Convert(const YCbCrPlanes& planes, const YCbCrMatrix& matrix, int y, int left, int right,
                        uint8_t* pixels) {
    const uint8_t* luma = planes.luma + y * planes.lumaStride;
    const uint8_t *blue = nullptr, *red = nullptr;
    if (planes.halfChroma) {
        UpsampleRow(planes.blueDifference, planes.blueStride, planes, y, blue_);
        UpsampleRow(planes.redDifference, planes.redStride, planes, y, red_);
        blue = blue_.data(), red = red_.data();
    } else {
        blue = planes.blueDifference + y * planes.blueStride;
        red = planes.redDifference + y * planes.redStride;
    }
    int x = left;
#if defined(__SSE2__)
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i centre = _mm_set1_epi16(128);
        const __m128i offset = _mm_set1_epi16(matrix.lumaOffset);
        const __m128i half = _mm_set1_epi32(kYCbCrHalf);
        const auto pair = [](int16_t first, int16_t second) {
            return _mm_set1_epi32(
                static_cast<int>(static_cast<uint16_t>(first) | uint32_t{static_cast<uint16_t>(second)} << 16));
        };
        const __m128i redFactors = pair(matrix.luma, matrix.redFromCr);
        const __m128i blueFactors = pair(matrix.luma, matrix.blueFromCb);
        const __m128i greenFactors = pair(matrix.luma, matrix.greenFromCb);
        const __m128i greenCrFactors = pair(matrix.greenFromCr, 0);
        // (first * factor + second * factor' + half) >> fraction bits, eight lanes.
        const auto combine = [](__m128i first, __m128i second, __m128i factors) {
            const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi16(first, second), factors);
            const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi16(first, second), factors);
            return std::pair{low, high};
        };
        const auto finish = [half](__m128i low, __m128i high) {
            return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(low, half), kYCbCrFractionBits),
                                   _mm_srai_epi32(_mm_add_epi32(high, half), kYCbCrFractionBits));
        };
        for (; x + 8 <= right; x += 8) {
            const auto load = [x, zero](const uint8_t* plane) {
                return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(plane + x)), zero);
            };
            const __m128i l = _mm_sub_epi16(load(luma), offset);
            const __m128i cb = _mm_sub_epi16(load(blue), centre);
            const __m128i cr = _mm_sub_epi16(load(red), centre);
            const auto [redLow, redHigh] = combine(l, cr, redFactors);
            const auto [blueLow, blueHigh] = combine(l, cb, blueFactors);
            const auto [greenLow, greenHigh] = combine(l, cb, greenFactors);
            const auto [crLow, crHigh] = combine(cr, zero, greenCrFactors);
            StoreEight(finish(blueLow, blueHigh),
                       finish(_mm_add_epi32(greenLow, crLow), _mm_add_epi32(greenHigh, crHigh)),
                       finish(redLow, redHigh), pixels + 4 * (x - left));
        }
    }
#endif
    for (; x < right; ++x) {
        const int32_t l = (luma[x] - matrix.lumaOffset) * matrix.luma + kYCbCrHalf;
        const int32_t cb = blue[x] - 128, cr = red[x] - 128;
        uint8_t* pixel = pixels + 4 * (x - left);
        pixel[0] = ClampedLevel((l + matrix.blueFromCb * cb) >> kYCbCrFractionBits);
        pixel[1] = ClampedLevel((l + matrix.greenFromCb * cb + matrix.greenFromCr * cr) >> kYCbCrFractionBits);
        pixel[2] = ClampedLevel((l + matrix.redFromCr * cr) >> kYCbCrFractionBits);
        pixel[3] = 0;
    }
}
