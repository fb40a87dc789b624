// A picture drawn at one size: the part of it that is seen, as premultiplied
// 0xAARRGGBB pixels of its own, which a window blends over its background as often
// as it repaints. Its memory is kept and reused while it is drawn again.
#pragma once

#include "base/Types.h"
#include "picture/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Pixel memory that only grows: on Linux a large block comes in huge pages, since
// fresh memory of small pages costs a page fault per 4 KB when first written. A
// block let go is kept for the next one asked for (a few, process-wide), so that a
// slideshow draws each slide into memory already in place.
class PixelMemory {
public:
    PixelMemory() = default;
    ~PixelMemory() { Release(); }
    PixelMemory(const PixelMemory&) = delete;
    PixelMemory& operator=(const PixelMemory&) = delete;

    // At least `count` pixels; their content is undefined after a growth. Null
    // without the memory for it.
    uint32_t* Reserve(size_t count);
    // Grows as Reserve does, keeping the first `kept` pixels.
    uint32_t* Grow(size_t count, size_t kept);
    void Release();
    uint32_t* Pixels() const { return pixels_; }
    size_t Capacity() const { return capacity_; }

private:
    uint32_t* pixels_ = nullptr;
    size_t capacity_ = 0;
};

class Surface {
public:
    Surface() = default;
    // A copy of a picture draws for itself: surfaces are never copied.
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Makes room for the part `area` (target coordinates) of the picture drawn at
    // `destination`; nothing of it counts as drawn yet. False without the memory.
    bool Reset(const TRect& destination, const TRect& area);
    // Forgets what was drawn; the memory stays for the next picture.
    void Clear() { held_ = false; }
    // Whether it holds the picture drawn at `destination`, the part `area` seen.
    bool Holds(const TRect& destination, const TRect& area) const {
        return held_ && destination_ == destination && area_ == area;
    }

    const TRect& Area() const { return area_; }
    uint32_t* Row(int y) { return pixels_ + static_cast<size_t>(y) * static_cast<size_t>(area_.Width()); }
    size_t Stride() const { return static_cast<size_t>(area_.Width()); }

    // After drawing: the part of the area whose pixels were written (target
    // coordinates), and whether every one of them is opaque.
    void SetDrawn(const TRect& drawn, bool opaque);
    const TRect& Drawn() const { return drawn_; }
    bool Opaque() const { return opaque_; }

    // Blends the drawn pixels over the target inside the clip; pixels never drawn
    // leave the target as it was.
    void BlendInto(PixelBuffer& target, const TRect& clip) const;

    // Memory for a transformation on the way to the surface (orientation), kept
    // with it.
    PixelMemory& Scratch() { return scratch_; }

private:
    PixelMemory memory_;
    PixelMemory scratch_;
    uint32_t* pixels_ = nullptr;
    TRect destination_;
    TRect area_;
    TRect drawn_;
    bool opaque_ = true;
    bool held_ = false;
};
