#include "picture/ColourPlanes.h"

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
