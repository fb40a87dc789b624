#include "picture/Surface.h"

#include <algorithm>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

bool Surface::Reset(const TRect& destination, const TRect& area) {
    held_ = false;
    finished_ = false;
    pixels_ = memory_.Reserve(static_cast<size_t>(std::max(area.Width(), 0)) *
                              static_cast<size_t>(std::max(area.Height(), 0)));
    if (!pixels_) return false;
    destination_ = destination;
    area_ = area;
    drawn_ = Rect(area.Left, area.Top, area.Left, area.Top);
    opaque_ = true;
    held_ = true;
    return true;
}

void Surface::SetDrawn(const TRect& drawn, bool opaque, bool finished) {
    drawn_ = drawn;
    opaque_ = opaque;
    finished_ = finished;
}

namespace {

// Opaque pixels as the target keeps them, without the alpha byte: a screen's worth
// per slide, so four at a time where the processor can.
void CopyOpaque(uint32_t* out, const uint32_t* source, int count) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i colour = _mm_set1_epi32(0xFFFFFF);
    for (; x + 4 <= count; x += 4) {
        const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_and_si128(pixels, colour));
    }
#endif
    for (; x < count; ++x) out[x] = source[x] & 0xFFFFFF;
}

// Premultiplied source over an opaque destination, one channel: the destination
// shows through by what the source leaves of it.
inline uint32_t Over(uint32_t source, uint32_t destination, uint32_t remaining, int shift) {
    const uint32_t under = ((destination >> shift) & 0xFF) * remaining;
    // Division by 255 with rounding, exact for every product of two bytes.
    const uint32_t shown = (under + 128 + ((under + 128) >> 8)) >> 8;
    return std::min<uint32_t>(((source >> shift) & 0xFF) + shown, 0xFF) << shift;
}

}  // namespace

void Surface::BlendInto(PixelBuffer& target, const TRect& clip) const {
    if (!held_) return;
    const int left = std::max({drawn_.Left, clip.Left, 0});
    const int top = std::max({drawn_.Top, clip.Top, 0});
    const int right = std::min({drawn_.Right, clip.Right, target.Width()});
    const int bottom = std::min({drawn_.Bottom, clip.Bottom, target.Height()});
    if (left >= right) return;
    for (int y = top; y < bottom; ++y) {
        const uint32_t* source =
            pixels_ + static_cast<size_t>(y - area_.Top) * Stride() + static_cast<size_t>(left - area_.Left);
        uint32_t* out = target.Row(y) + left;
        const int count = right - left;
        if (opaque_) {
            CopyOpaque(out, source, count);
            continue;
        }
        for (int x = 0; x < count; ++x) {
            const uint32_t pixel = source[x];
            const uint32_t alpha = pixel >> 24;
            if (alpha == 0xFF) {
                out[x] = pixel & 0xFFFFFF;
            } else if (alpha != 0 || (pixel & 0xFFFFFF) != 0) {
                const uint32_t remaining = 255 - alpha;
                out[x] = Over(pixel, out[x], remaining, 16) | Over(pixel, out[x], remaining, 8) |
                         Over(pixel, out[x], remaining, 0);
            }
        }
    }
}
