/*
 * Turns prepared pictures and schedule frames into what the renderer draws. MakeRendered gathers
 * one picture's pixels and caption with their geometry, and ScenesOf later reads that result
 * through a lookup by picture number. For each monitor it builds layers from the last view, and
 * from the one before it while the last is still fading in. Both go through the same helpers,
 * which map a view's fractions of the whole picture onto the pixels held.
 */
#include "show/FrameScenes.h"

#include "picture/Surface.h"

#include <new>

std::shared_ptr<const RenderedPicture> MakeRendered(const TGraphic* picture, const CaptionPixels* caption) {
    auto rendered = std::shared_ptr<RenderedPicture>(new (std::nothrow) RenderedPicture);
    if (!rendered) return nullptr;
    if (const Surface* surface = picture ? picture->Prepared() : nullptr) {
        if (surface->Drawn().Width() > 0 && surface->Drawn().Height() > 0) {
            rendered->picture = render::Picture::FromSurface(*surface);
            rendered->destination = surface->Destination();
            rendered->drawn = surface->Drawn();
        }
    }
    // The buffer must hold exactly width times height pixels, or the caption is left out. Each
    // factor is widened first so that the product is not computed in int.
    if (caption && caption->bounds.Width() > 0 && caption->bounds.Height() > 0 &&
        caption->pixels.size() ==
            static_cast<size_t>(caption->bounds.Width()) * static_cast<size_t>(caption->bounds.Height())) {
        // Running out of memory here costs only the caption; a picture already set above is still
        // returned.
        try {
            rendered->caption = render::Picture::FromPremultiplied(
                caption->bounds.Width(), caption->bounds.Height(),
                PixelBuffer::Storage(caption->pixels.begin(), caption->pixels.end()));
        } catch (const std::bad_alloc&) {
        }
        rendered->captionBounds = caption->bounds;
    }
    if (!rendered->picture && !rendered->caption) return nullptr;
    return rendered;
}

namespace {

// The view's part of the picture in the picture's own pixels, landing at its placed
// rectangle; the part the pixels do not hold is cut off at both ends.
void addView(const PictureView& view, const RenderedPicture& rendered, const TRect& area,
             std::vector<render::Layer>& layers) {
    const TRect clip = Intersection(view.seen, area);
    // Empty spans are refused because the scales below divide by the part's extent.
    if (rendered.picture && view.placed.Width() > 0 && view.placed.Height() > 0 && view.part.Width() > 0 &&
        view.part.Height() > 0) {
        const TRect& d = rendered.destination;
        // Fractions count from the whole picture's destination, while the pixels start at
        // drawn.Left. With a destination 0 to 1000, drawn.Left 100 and a part from 0.05 to 0.55,
        // the source runs from -50 to 450.
        double left = d.Left + d.Width() * view.part.left - rendered.drawn.Left;
        double right = d.Left + d.Width() * view.part.right - rendered.drawn.Left;
        double top = d.Top + d.Height() * view.part.top - rendered.drawn.Top;
        double bottom = d.Top + d.Height() * view.part.bottom - rendered.drawn.Top;
        double toLeft = view.placed.Left, toRight = view.placed.Right;
        double toTop = view.placed.Top, toBottom = view.placed.Bottom;
        // Taken before any cutting, so the picture keeps its scale when an end is trimmed.
        const double scaleX = (toRight - toLeft) / (right - left), scaleY = (toBottom - toTop) / (bottom - top);
        const double width = rendered.picture->Width(), height = rendered.picture->Height();
        // The target edge moves first, as it needs the old source edge. Placed at 0 to 1000, the
        // example has scale 2, so -50 moves toLeft to 100 and left becomes 0.
        if (left < 0) toLeft -= left * scaleX, left = 0;
        if (top < 0) toTop -= top * scaleY, top = 0;
        if (right > width) toRight -= (right - width) * scaleX, right = width;
        if (bottom > height) toBottom -= (bottom - height) * scaleY, bottom = height;
        // A part wholly outside the held pixels ends up with crossed or equal edges and gives no
        // layer.
        if (right > left && bottom > top) {
            render::Layer layer;
            layer.picture = rendered.picture;
            layer.source = {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                            static_cast<float>(bottom)};
            layer.destination = {static_cast<float>(toLeft), static_cast<float>(toTop), static_cast<float>(toRight),
                                 static_cast<float>(toBottom)};
            layer.clip = clip;
            layers.push_back(std::move(layer));
        }
    }
    if (rendered.caption) {
        render::Layer caption = render::WholePicture(rendered.caption, rendered.captionBounds);
        // Cut to the monitor's area and not to view.seen, so a caption may reach beyond its
        // picture.
        caption.clip = Intersection(rendered.captionBounds, area);
        layers.push_back(std::move(caption));
    }
}

std::vector<render::Layer> layersOf(const PictureView& view, const RenderedPictures& pictures, const TRect& area) {
    std::vector<render::Layer> layers;
    // Without a lookup or a picture the list stays empty.
    if (const RenderedPicture* rendered = pictures ? pictures(view.picture) : nullptr)
        addView(view, *rendered, area, layers);
    return layers;
}

}  // namespace

std::vector<render::Scene> ScenesOf(const Frame& frame, const RenderedPictures& pictures, uint32_t background) {
    std::vector<render::Scene> scenes;
    for (const MonitorFrame& monitor : frame.monitors) {
        render::Scene scene;
        scene.area = monitor.area;
        scene.background = background;
        const std::vector<PictureView>& views = monitor.views;
        // A view drawn whole covers what came before it; one fading in is blended over
        // the view before it.
        if (!views.empty()) scene.layers = layersOf(views.back(), pictures, monitor.area);
        // A lone view has nothing to fade from, so its scene gets no outgoing layers and keeps its
        // default weight.
        if (views.size() >= 2 && views.back().opacity < kFullWeight) {
            scene.outgoing = layersOf(views[views.size() - 2], pictures, monitor.area);
            scene.weight = render::ClampedWeight(views.back().opacity);
        }
        // Added even for a monitor without views, so scenes keep the order and count of the
        // frame's monitors.
        scenes.push_back(std::move(scene));
    }
    return scenes;
}
