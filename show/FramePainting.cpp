#include "show/FramePainting.h"

#include "picture/Blend.h"
#include "picture/Surface.h"

TRect DrawView(const PictureView& view, const TGraphic& picture, PixelBuffer& target, const TRect& clip) {
    const TRect nothing = Rect(0, 0, 0, 0);
    const Surface* surface = picture.Prepared();
    if (!surface || view.placed.Width() <= 0 || view.placed.Height() <= 0) return nothing;
    const TRect visible = Intersection(Intersection(clip, view.seen), view.placed);
    if (visible.Width() <= 0 || visible.Height() <= 0) return nothing;
    const TRect& destination = surface->Destination();
    if (view.part == PicturePart{} && destination == view.placed) {
        surface->BlendInto(target, visible);
        return surface->Opaque()
                   ? Intersection(Intersection(surface->Drawn(), visible), Rect(0, 0, target.Width(), target.Height()))
                   : nothing;
    }
    // Target x shows the fraction part.left + (x - placed.Left) / placed.Width * part.Width
    // of the picture, which lies at destination.Left + fraction * destination.Width.
    const double scaleX = view.part.Width() * destination.Width() / view.placed.Width();
    const double scaleY = view.part.Height() * destination.Height() / view.placed.Height();
    const double offsetX = destination.Left + destination.Width() * view.part.left - view.placed.Left * scaleX;
    const double offsetY = destination.Top + destination.Height() * view.part.top - view.placed.Top * scaleY;
    const TRect written = surface->BlendScaledInto(target, visible, scaleX, offsetX, scaleY, offsetY);
    return surface->Opaque() ? written : nothing;
}

namespace {

void fillAround(PixelBuffer& target, const TRect& area, const TRect& kept, uint32_t pixel) {
    const TRect inner = Intersection(kept, area);
    if (inner.Width() <= 0 || inner.Height() <= 0) return target.Fill(area, pixel);
    target.Fill(Rect(area.Left, area.Top, area.Right, inner.Top), pixel);
    target.Fill(Rect(area.Left, inner.Top, inner.Left, inner.Bottom), pixel);
    target.Fill(Rect(inner.Right, inner.Top, area.Right, inner.Bottom), pixel);
    target.Fill(Rect(area.Left, inner.Bottom, area.Right, area.Bottom), pixel);
}

// The view's picture over the background: an opaque picture first, then the
// background around what it covered, so that no pixel is written twice; then what
// goes over it.
void drawOver(const PictureView& view, const FramePictures& pictures, const FrameOverlay& overlay, uint32_t background,
              PixelBuffer& target, const TRect& area) {
    const TGraphic* picture = pictures(view.picture);
    const Surface* surface = picture ? picture->Prepared() : nullptr;
    if (!surface || !surface->Opaque()) {
        target.Fill(area, background);
        if (picture) DrawView(view, *picture, target, area);
    } else {
        fillAround(target, area, DrawView(view, *picture, target, area), background);
    }
    if (overlay) overlay(view.picture, target, area);
}

}  // namespace

// Views in order over the background of `area`, each partly seen one blended over
// what those before it gave.
void paintViews(const std::vector<PictureView>& views, size_t count, const FramePictures& pictures,
                const FrameOverlay& overlay, uint32_t background, PixelBuffer& target, const TRect& area,
                PixelBuffer& scratch) {
    if (count == 0) target.Fill(area, background);
    for (size_t v = 0; v < count; ++v) {
        const PictureView& view = views[v];
        // Whole: the view alone over the background, whatever came before.
        if (v == 0 || view.opacity >= kFullWeight) {
            drawOver(view, pictures, overlay, background, target, area);
            continue;
        }
        if (scratch.Width() != target.Width() || scratch.Height() != target.Height())
            scratch.Resize(target.Width(), target.Height());
        drawOver(view, pictures, overlay, background, scratch, area);
        // The blend of the fade, written where the views before it are: the same sum
        // of the two weighted pixels.
        for (int y = area.Top; y < area.Bottom; ++y)
            BlendPixels(scratch.Row(y) + area.Left, target.Row(y) + area.Left, static_cast<size_t>(area.Width()),
                        kFullWeight - view.opacity);
    }
}

void PaintFrame(const Frame& frame, const FramePictures& pictures, uint32_t background, PixelBuffer& target,
                const TRect& clip, FrameLayers& layers, const FrameOverlay& overlay) {
    const TRect bounds = Intersection(clip, Rect(0, 0, target.Width(), target.Height()));
    if (layers.kept.size() < frame.monitors.size()) layers.kept.resize(frame.monitors.size());
    for (size_t m = 0; m < frame.monitors.size(); ++m) {
        const MonitorFrame& monitor = frame.monitors[m];
        const TRect area = Intersection(bounds, monitor.area);
        if (area.Width() <= 0 || area.Height() <= 0) continue;
        const std::vector<PictureView>& views = monitor.views;
        if (views.size() < 2 || views.back().opacity >= kFullWeight) {
            paintViews(views, views.size(), pictures, overlay, background, target, area, layers.scratch);
            continue;
        }
        // A fade: the views under the incoming one, drawn again only when they change
        // (they move, or another fade begins).
        FrameLayers::Under& kept = layers.kept[m];
        const std::vector<PictureView> under(views.begin(), views.end() - 1);
        if (layers.under.Width() != target.Width() || layers.under.Height() != target.Height()) {
            layers.under.Resize(target.Width(), target.Height());
            for (FrameLayers::Under& each : layers.kept) each.views.clear();
        }
        if (kept.views.empty() || !(kept.area == area) || kept.background != background || kept.views != under) {
            paintViews(under, under.size(), pictures, overlay, background, layers.under, area, layers.scratch);
            kept = {area, background, under};
        }
        drawOver(views.back(), pictures, overlay, background, target, area);
        for (int y = area.Top; y < area.Bottom; ++y)
            BlendPixels(layers.under.Row(y) + area.Left, target.Row(y) + area.Left, static_cast<size_t>(area.Width()),
                        views.back().opacity);
    }
}
