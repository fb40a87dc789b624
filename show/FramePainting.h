// Drawing a frame of the schedule into a window's pixels: each monitor's background
// and its pictures' views, each view blended over the ones before it by its weight,
// each picture scaled from what was prepared of it. Nothing is decoded here: a
// picture shows what its preparation drew, on whichever thread that ran.
#pragma once

#include "picture/Graphics.h"
#include "picture/PixelBuffer.h"
#include "show/Schedule.h"

#include <cstdint>
#include <functional>

// The prepared picture a view names; null for none.
using FramePictures = std::function<const TGraphic*(uint64_t picture)>;

// The memory a window keeps between its frames: what the views under a fading one
// gave, kept while they stay the same, so that a fade out of a still picture draws
// it once; and scratch for views blended over others.
struct FrameLayers {
    struct Under {
        TRect area;
        uint32_t background = 0;
        std::vector<PictureView> views;
    };
    PixelBuffer under;
    std::vector<Under> kept;  // per monitor: what `under` holds in its area
    PixelBuffer scratch;
};

// What is drawn over a view's picture inside its monitor's area, with the picture
// (its caption); none when empty.
using FrameOverlay = std::function<void(uint64_t picture, PixelBuffer& target, const TRect& area)>;

// Paints `frame` inside `clip` of the target. `background` is a 0x00RRGGBB pixel.
void PaintFrame(const Frame& frame, const FramePictures& pictures, uint32_t background, PixelBuffer& target,
                const TRect& clip, FrameLayers& layers, const FrameOverlay& overlay = {});

// Draws one view's picture over the target inside `clip`: at its placed rectangle,
// the view's part of it, inside what it may be seen in. Returns the part of the
// target it covered with opaque pixels (empty for a picture with transparency,
// which needs its background drawn before).
TRect DrawView(const PictureView& view, const TGraphic& picture, PixelBuffer& target, const TRect& clip);
