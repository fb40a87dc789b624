/*
 * Composes each scene in memory: the scene's area is cut to the target, filled with the background
 * and overlaid with its layers in order. A layer is resampled into scaled_, just the part that
 * shows, and blended from there into the target before the next layer reuses the surface. A fading
 * scene is drawn twice, its layers into the target and its outgoing layers into outgoing_, and the
 * two are blended row by row.
 */
#include "render/Compositor.h"

#include "picture/Blend.h"
#include "picture/Resample.h"
#include "render/Picture.h"

#include <cmath>

namespace render {

namespace {

int Rounded(double value) {
    // The limit is 2 to the power of 30, so a value far out of range still fits an int after
    // rounding.
    constexpr double kLimit = 1 << 30;
    return static_cast<int>(std::lround(value < -kLimit ? -kLimit : value > kLimit ? kLimit : value));
}

TRect Clipped(const TRect& area, const PixelBuffer& target) {
    return Intersection(area, Rect(0, 0, target.Width(), target.Height()));
}

}  // namespace

// A source 100 to 300 of a 400 pixel wide picture, shown at 50 to 150, has scale 0.5: left is 50 -
// 100 * 0.5 = 0 and right is 0 + 200 = 200.
TRect ScaledPicture(const Layer& layer) {
    const double scaleX = static_cast<double>(layer.destination.Width()) / layer.source.Width();
    const double scaleY = static_cast<double>(layer.destination.Height()) / layer.source.Height();
    const int left = Rounded(layer.destination.Left - layer.source.Left * scaleX);
    const int top = Rounded(layer.destination.Top - layer.source.Top * scaleY);
    return Rect(left, top, left + Rounded(layer.picture->Width() * scaleX),
                top + Rounded(layer.picture->Height() * scaleY));
}

void Compositor::Draw(const std::vector<Scene>& scenes, PixelBuffer& target) {
    for (const Scene& scene : scenes) Draw(scene, target);
}

void Compositor::Draw(const Scene& scene, PixelBuffer& target) {
    const TRect area = Clipped(scene.area, target);
    if (area.Width() <= 0 || area.Height() <= 0) return;
    drawFrame(scene.background, scene.layers, area, target);
    if (!scene.Fading()) return;
    // A larger buffer is kept, as rows are addressed by the target's coordinates and drawFrame
    // fills the area first.
    if (outgoing_.Width() < target.Width() || outgoing_.Height() < target.Height())
        outgoing_.Resize(target.Width(), target.Height());
    drawFrame(scene.background, scene.outgoing, area, outgoing_);
    const int weight = ClampedWeight(scene.weight);
    for (int y = area.Top; y < area.Bottom; ++y)
        BlendPixels(outgoing_.Row(y) + area.Left, target.Row(y) + area.Left, static_cast<size_t>(area.Width()), weight);
}

void Compositor::drawFrame(uint32_t background, const std::vector<Layer>& layers, const TRect& area,
                           PixelBuffer& target) {
    target.Fill(area, background & 0xFFFFFF);
    for (const Layer& layer : layers) drawLayer(layer, area, target);
}

void Compositor::drawLayer(const Layer& layer, const TRect& area, PixelBuffer& target) {
    const TRect drawn = DrawnArea(layer, area);
    if (drawn.Width() <= 0 || drawn.Height() <= 0) return;
    const Picture& picture = *layer.picture;
    if (picture.Width() <= 0 || picture.Height() <= 0) return;
    const TRect scaled = ScaledPicture(layer);
    const TRect visible = Intersection(drawn, scaled);
    if (visible.Width() <= 0 || visible.Height() <= 0) return;
    // Before the resampler, which is given the address of the surface's first row.
    if (!scaled_.Reset(scaled, visible)) return;
    resample::Resampler resampler(picture.Width(), picture.Height(), scaled.Width(), scaled.Height(),
                                  Rect(visible.Left - scaled.Left, visible.Top - scaled.Top,
                                       visible.Right - scaled.Left, visible.Bottom - scaled.Top),
                                  RowFormat(4, true), resample::PixelRows{scaled_.Row(0), scaled_.Stride()});
    for (int y = resampler.FirstRow(); y < resampler.EndRow() && !resampler.Done(); ++y)
        resampler.PushRow(reinterpret_cast<const uint8_t*>(picture.Row(y) + resampler.FirstColumn()));
    scaled_.SetDrawn(visible, picture.Opaque(), true);
    scaled_.BlendInto(target, visible);
}

}  // namespace render
