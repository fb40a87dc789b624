#include "show/FramePainting.h"

#include "picture/Blend.h"
#include "picture/Surface.h"

#include <cstring>

void DrawView(const PictureView& view, const TGraphic& picture, PixelBuffer& target, const TRect& clip) {
    const Surface* surface = picture.Prepared();
    if (!surface || view.placed.Width() <= 0 || view.placed.Height() <= 0) return;
    const TRect visible = Intersection(Intersection(clip, view.seen), view.placed);
    if (visible.Width() <= 0 || visible.Height() <= 0) return;
    const TRect& destination = surface->Destination();
    if (view.part == RectF{} && destination == view.placed) return surface->BlendInto(target, visible);
    // Target x shows the fraction part.left + (x - placed.Left) / placed.Width * part.Width
    // of the picture, which lies at destination.Left + fraction * destination.Width.
    const double scaleX = view.part.Width() * destination.Width() / view.placed.Width();
    const double scaleY = view.part.Height() * destination.Height() / view.placed.Height();
    const double offsetX = destination.Left + destination.Width() * view.part.left - view.placed.Left * scaleX;
    const double offsetY = destination.Top + destination.Height() * view.part.top - view.placed.Top * scaleY;
    surface->BlendScaledInto(target, visible, scaleX, offsetX, scaleY, offsetY);
}

namespace {

void drawOver(const PictureView& view, const FramePictures& pictures, uint32_t background, PixelBuffer& target,
              const TRect& area) {
    target.Fill(area, background);
    if (const TGraphic* picture = pictures(view.picture)) DrawView(view, *picture, target, area);
}

}  // namespace

void PaintFrame(const Frame& frame, const FramePictures& pictures, uint32_t background, PixelBuffer& target,
                const TRect& clip, PixelBuffer& layer) {
    const TRect bounds = Intersection(clip, Rect(0, 0, target.Width(), target.Height()));
    for (const MonitorFrame& monitor : frame.monitors) {
        const TRect area = Intersection(bounds, monitor.area);
        if (area.Width() <= 0 || area.Height() <= 0) continue;
        if (monitor.views.empty()) target.Fill(area, background);
        for (size_t v = 0; v < monitor.views.size(); ++v) {
            const PictureView& view = monitor.views[v];
            // Whole: the view alone over the background, whatever came before.
            if (v == 0 || view.opacity >= kFullWeight) {
                drawOver(view, pictures, background, target, area);
                continue;
            }
            if (layer.Width() != target.Width() || layer.Height() != target.Height())
                layer.Resize(target.Width(), target.Height());
            drawOver(view, pictures, background, layer, area);
            const size_t count = static_cast<size_t>(area.Width());
            for (int y = area.Top; y < area.Bottom; ++y) {
                uint32_t* out = target.Row(y) + area.Left;
                uint32_t* over = layer.Row(y) + area.Left;
                BlendPixels(out, over, count, view.opacity);
                std::memcpy(out, over, count * sizeof(uint32_t));
            }
        }
    }
}
