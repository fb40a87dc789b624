// A frame of the schedule as the renderer draws it: each monitor's scene, its
// views turned into layers of the pictures' kept pixels (the fade's outgoing
// picture into the outgoing layers, its weight the fade's), each caption a layer
// of its own over its picture, fading with it and never moving.
#pragma once

#include "picture/Graphics.h"
#include "render/Picture.h"
#include "render/Scene.h"
#include "show/Caption.h"
#include "show/Schedule.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A prepared picture's pixels for the renderer, made on the reading thread with the
// surface's geometry, and its caption's.
struct RenderedPicture {
    std::shared_ptr<const render::Picture> picture;
    TRect destination;  // where the whole picture lands (client coordinates)
    TRect drawn;        // the part of it `picture` holds
    std::shared_ptr<const render::Picture> caption;
    TRect captionBounds;
};

// Null when the picture has nothing drawn and no caption, or without the memory.
std::shared_ptr<const RenderedPicture> MakeRendered(const TGraphic* picture, const CaptionPixels* caption);

// The rendered picture a view names; null for none.
using RenderedPictures = std::function<const RenderedPicture*(uint64_t picture)>;

// The scenes of a frame, one per monitor, over `background` (0x00RRGGBB).
std::vector<render::Scene> ScenesOf(const Frame& frame, const RenderedPictures& pictures, uint32_t background);
