// A picture drawn at one size: the part of it that is seen, as premultiplied
// 0xAARRGGBB pixels of its own, which a window blends over its background as often
// as it repaints. Its memory is kept and reused while it is drawn again.
#pragma once

#include "base/Types.h"
#include "picture/PixelBuffer.h"
#include "picture/PixelMemory.h"

#include <cstddef>
#include <cstdint>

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
    // Forgets what was drawn and gives its memory back.
    void Release();
    // Whether it holds what was drawn of the picture at `destination`, the part
    // `area` seen: all of it, or what a drawing that failed part-way wrote.
    bool Holds(const TRect& destination, const TRect& area) const {
        return held_ && destination_ == destination && area_ == area;
    }
    // Whether it holds it as a drawing that ran to its end left it: otherwise the next
    // drawing of the same layout tries again.
    bool Finished(const TRect& destination, const TRect& area) const { return finished_ && Holds(destination, area); }

    // Whether it holds a drawing, of any layout; at what destination.
    bool Held() const { return held_; }
    const TRect& Destination() const { return destination_; }
    const TRect& Area() const { return area_; }
    uint32_t* Row(int y) { return pixels_ + static_cast<size_t>(y) * static_cast<size_t>(area_.Width()); }
    const uint32_t* Row(int y) const { return pixels_ + static_cast<size_t>(y) * static_cast<size_t>(area_.Width()); }
    size_t Stride() const { return static_cast<size_t>(area_.Width()); }

    // After drawing: the part of the area whose pixels were written (target
    // coordinates), whether every one of them is opaque, and whether the drawing ran
    // to its end (a reader stopping at damaged data does) or failed part-way.
    void SetDrawn(const TRect& drawn, bool opaque, bool finished);
    const TRect& Drawn() const { return drawn_; }
    bool Opaque() const { return opaque_; }

    // Blends the drawn pixels over the target inside the clip; pixels never drawn
    // leave the target as it was.
    void BlendInto(PixelBuffer& target, const TRect& clip) const;
    // The same, scaled and moved: the target pixel x shows the point
    // (x + 0.5) * scaleX + offsetX of the destination's coordinates (y likewise),
    // sampled between its four nearest pixels. Target pixels whose point lies
    // outside what was drawn are left as they were. Returns the part of the target
    // written.
    TRect BlendScaledInto(PixelBuffer& target, const TRect& clip, double scaleX, double offsetX, double scaleY,
                          double offsetY) const;

    // Memory for a transformation on the way to the surface (orientation), kept
    // with it.
    PixelMemory& Scratch() { return scratch_; }

private:
    // Puts a row of premultiplied pixels over the target's row: copied when the
    // picture is opaque, blended otherwise; pixels never drawn leave it as it was.
    void blendRow(uint32_t* out, const uint32_t* source, int count) const;

    PixelMemory memory_;
    PixelMemory scratch_;
    uint32_t* pixels_ = nullptr;
    TRect destination_;
    TRect area_;
    TRect drawn_;
    bool opaque_ = true;
    bool held_ = false;
    bool finished_ = false;
};
