// What a window shows at one moment, monitor by monitor: a background colour and
// layers of pictures, each known only by its premultiplied pixels, placed by the
// caller (zoom and pan already applied). A renderer draws a scene and nothing more.
#pragma once

#include "base/Types.h"
#include "picture/Blend.h"

#include <cstdint>
#include <memory>
#include <vector>

class PixelBuffer;
class Surface;

namespace render {

// A rectangle in pixels with fractions: a picture moving by the clock sits between
// whole pixels.
struct RectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    bool operator==(const RectF& other) const {
        return Left == other.Left && Top == other.Top && Right == other.Right && Bottom == other.Bottom;
    }
    bool operator!=(const RectF& other) const { return !(*this == other); }
};
inline RectF RectOf(const TRect& r) {
    return {static_cast<float>(r.Left), static_cast<float>(r.Top), static_cast<float>(r.Right),
            static_cast<float>(r.Bottom)};
}

class Picture;

struct Layer {
    std::shared_ptr<const Picture> picture;
    // Where the part `source` of the picture lands, in window pixels.
    RectF destination;
    // The part of the picture drawn, in its own pixels.
    RectF source;
    // Nothing of the layer is drawn outside it (window pixels): a picture moves
    // inside the rectangle it was placed in, the background around it stays.
    TRect clip;
    bool operator==(const Layer& other) const {
        return picture == other.picture && destination == other.destination && source == other.source &&
               clip == other.clip;
    }
};

// A layer of the whole picture at its place, clipped to that place.
Layer WholePicture(std::shared_ptr<const Picture> picture, const TRect& destination);

// One monitor's part of a window. The shown frame is the background with `layers`
// over it, bottom first. While a cross-fade runs (`weight` below kFullWeight) the
// frame on screen is, byte by byte, (outgoing * (256 - weight) + shown * weight) >> 8,
// where `outgoing` is the background with the `outgoing` layers over it: at weight
// 256 the shown frame alone, exactly.
struct Scene {
    TRect area;               // window pixels
    uint32_t background = 0;  // 0x00RRGGBB
    std::vector<Layer> layers;
    std::vector<Layer> outgoing;
    int weight = kFullWeight;

    bool Fading() const { return weight < kFullWeight; }
    // Whether the two draw the same pixels: the outgoing layers count only while
    // a fade runs.
    bool operator==(const Scene& other) const;
    bool operator!=(const Scene& other) const { return !(*this == other); }
};

// The weight within 0 .. kFullWeight.
int ClampedWeight(int weight);

// The part of a layer that is drawn, in window pixels: its destination's pixels
// (those whose centres it covers) inside its clip and the scene's area; empty when
// nothing is.
TRect DrawnArea(const Layer& layer, const TRect& area);

}  // namespace render
