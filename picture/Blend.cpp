/*
 * Mixes one run of pixels into another in place, four at a time with SSE2 and the last three or
 * fewer singly, both with the same truncating arithmetic, so a pixel's result does not depend on
 * its position.
 */
#include "picture/Blend.h"

#include <algorithm>

#include <emmintrin.h>

namespace {

uint32_t blendPixel(uint32_t from, uint32_t to, uint32_t weight) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const uint32_t a = (from >> shift) & 0xFF, b = (to >> shift) & 0xFF;
        // The fraction is dropped: bytes 10 and 21 at weight 128 give 3968 >> 8 = 15, not 15.5.
        result |= ((a * (256 - weight) + b * weight) >> 8) << shift;
    }
    return result;
}

}  // namespace

void BlendPixels(const uint32_t* from, uint32_t* to, size_t count, int weight) {
    // Clamped so that 256 - w cannot wrap around.
    const uint32_t w = static_cast<uint32_t>(std::clamp(weight, 0, kFullWeight));
    // `to` already holds the result.
    if (w == kFullWeight) return;
    // Four pixels at a time: the bytes widened to 16 bits, a * (256 - w) + b * w
    // (at most 65280, which fits), then the high byte of each.
    const __m128i zero = _mm_setzero_si128();
    const __m128i toWeight = _mm_set1_epi16(static_cast<short>(w));
    const __m128i fromWeight = _mm_set1_epi16(static_cast<short>(256 - w));
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to + i));
        // The shift must be logical: sums above 32767 are negative as signed lanes, and an
        // arithmetic shift would make the pack below store them as 0.
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(a, zero), fromWeight),
                                                         _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), toWeight)),
                                           8);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(a, zero), fromWeight),
                                                          _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), toWeight)),
                                            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i) to[i] = blendPixel(from[i], to[i], w);
}
