#include "vcl/Surface.h"

#include <algorithm>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

void PixelMemory::Free::operator()(uint32_t* pixels) const { std::free(pixels); }

uint32_t* PixelMemory::Reserve(size_t count) {
    if (count <= capacity_ && pixels_) return pixels_.get();
    Release();
    const size_t bytes = std::max<size_t>(count, 1) * sizeof(uint32_t);
    void* memory = nullptr;
#if defined(__linux__)
    constexpr size_t kHugePage = size_t{2} << 20;
    if (bytes >= kHugePage) {
        if (posix_memalign(&memory, kHugePage, (bytes + kHugePage - 1) / kHugePage * kHugePage) != 0) return nullptr;
        madvise(memory, bytes, MADV_HUGEPAGE);
    }
#endif
    if (!memory) memory = std::malloc(bytes);
    if (!memory) return nullptr;
    pixels_.reset(static_cast<uint32_t*>(memory));
    capacity_ = count;
    return pixels_.get();
}

void PixelMemory::Release() {
    pixels_.reset();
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
            for (int x = 0; x < count; ++x) out[x] = source[x] & 0xFFFFFF;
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
