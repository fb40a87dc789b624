#include "picture/Surface.h"

#include "picture/KeptBlocks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The pixel blocks let go. Never destroyed, so that a surface outliving it at exit
// still has somewhere to put its block.
KeptBlocks& KeptPixels() {
    static KeptBlocks* kept = new KeptBlocks;
    return *kept;
}

uint32_t* Allocate(size_t count) {
    return static_cast<uint32_t*>(AllocatePixelMemory(std::max<size_t>(count, 1) * sizeof(uint32_t)));
}

}  // namespace

void* AllocatePixelMemory(size_t bytes) {
    void* memory = nullptr;
#if defined(__linux__)
    constexpr size_t kHugePage = size_t{2} << 20;
    if (bytes >= kHugePage) {
        // Whole huge pages: a partly advised last one would come in small pages.
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (posix_memalign(&memory, kHugePage, rounded) != 0) return nullptr;
        madvise(memory, rounded, MADV_HUGEPAGE);
    }
#endif
    return memory ? memory : std::malloc(std::max<size_t>(bytes, 1));
}

uint32_t* PixelMemory::Reserve(size_t count) {
    if (count <= capacity_ && pixels_) return pixels_;
    Release();
    size_t bytes = 0;
    uint32_t* pixels = static_cast<uint32_t*>(KeptPixels().Take(count * sizeof(uint32_t), bytes));
    size_t capacity = bytes / sizeof(uint32_t);
    if (!pixels) {
        pixels = Allocate(count);
        capacity = count;
    }
    if (!pixels) return nullptr;
    pixels_ = pixels;
    capacity_ = capacity;
    return pixels_;
}

uint32_t* PixelMemory::Grow(size_t count, size_t kept) {
    if (count <= capacity_ && pixels_) return pixels_;
    PixelMemory grown;
    if (!grown.Reserve(count)) return nullptr;
    if (pixels_) std::memcpy(grown.pixels_, pixels_, std::min(kept, capacity_) * sizeof(uint32_t));
    std::swap(pixels_, grown.pixels_);
    std::swap(capacity_, grown.capacity_);
    return pixels_;
}

void PixelMemory::Release() {
    if (pixels_) KeptPixels().Give(pixels_, capacity_ * sizeof(uint32_t));
    pixels_ = nullptr;
    capacity_ = 0;
}

bool Surface::Reset(const TRect& destination, const TRect& area) {
    held_ = false;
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

void Surface::SetDrawn(const TRect& drawn, bool opaque) {
    drawn_ = drawn;
    opaque_ = opaque;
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
