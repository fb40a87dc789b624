// Scenes drawn with the processor: each layer resampled as the picture pipeline
// scales a picture and blended over what is under it as a surface is, a fade mixed
// by the cross-fade's own blend. The GDI backend shows what this draws; the
// Direct3D backend's pixels match it within a level.
#pragma once

#include "picture/PixelBuffer.h"
#include "picture/Surface.h"
#include "render/Scene.h"

#include <vector>

namespace render {

class Compositor {
public:
    // Draws each scene into its area of the target (window pixels); the target
    // outside every area is left as it was.
    void Draw(const std::vector<Scene>& scenes, PixelBuffer& target);
    void Draw(const Scene& scene, PixelBuffer& target);

private:
    void drawFrame(uint32_t background, const std::vector<Layer>& layers, const TRect& area, PixelBuffer& target);
    void drawLayer(const Layer& layer, const TRect& area, PixelBuffer& target);

    // Kept between frames: the scaled part of a layer, and the outgoing frame of a fade.
    Surface scaled_;
    PixelBuffer outgoing_;
};

// Where a layer's whole picture lands when it is scaled as the layer scales its
// source part, rounded to whole pixels: the resampler scales whole pictures, of
// which a layer shows a part.
TRect ScaledPicture(const Layer& layer);

}  // namespace render
