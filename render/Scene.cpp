/*
 * Builds layers, compares scenes and finds the whole pixels a layer reaches. A layer made from a
 * null picture keeps an empty source, and DrawnArea then gives an empty rectangle for it.
 */
#include "render/Scene.h"

#include "render/Picture.h"

#include <cmath>

namespace render {

Layer WholePicture(std::shared_ptr<const Picture> picture, const TRect& destination) {
    Layer layer;
    if (picture) layer.source = {0, 0, static_cast<float>(picture->Width()), static_cast<float>(picture->Height())};
    // Moved only after the size was read, since the move leaves `picture` null.
    layer.picture = std::move(picture);
    layer.destination = RectOf(destination);
    layer.clip = destination;
    return layer;
}

int ClampedWeight(int weight) { return weight < 0 ? 0 : weight > kFullWeight ? kFullWeight : weight; }

bool Scene::operator==(const Scene& other) const {
    if (!(area == other.area) || background != other.background || !(layers == other.layers)) return false;
    if (ClampedWeight(weight) != ClampedWeight(other.weight)) return false;
    // Equal clamped weights mean both scenes fade or neither does, so asking this one is enough.
    return !Fading() || outgoing == other.outgoing;
}

namespace {

// Bounds the value first: converting a double beyond int's range is undefined.
int Limited(double value) {
    constexpr double kLimit = 1 << 30;
    return static_cast<int>(value < -kLimit ? -kLimit : value > kLimit ? kLimit : value);
}

}  // namespace

TRect DrawnArea(const Layer& layer, const TRect& area) {
    const TRect none = Rect(area.Left, area.Top, area.Left, area.Top);
    // Written as !(x > 0) so that a NaN size counts as empty too.
    if (!layer.picture || !(layer.destination.Width() > 0) || !(layer.destination.Height() > 0) ||
        !(layer.source.Width() > 0) || !(layer.source.Height() > 0))
        return none;
    // Pixel i has its centre at i + 0.5, so edges 10.5 to 20.5 give pixels 10 to 19; layers
    // sharing an edge neither overlap nor leave a gap.
    const TRect covered =
        Rect(Limited(std::ceil(layer.destination.Left - 0.5)), Limited(std::ceil(layer.destination.Top - 0.5)),
             Limited(std::ceil(layer.destination.Right - 0.5)), Limited(std::ceil(layer.destination.Bottom - 0.5)));
    const TRect drawn = Intersection(Intersection(covered, layer.clip), area);
    if (drawn.Width() <= 0 || drawn.Height() <= 0) return none;
    return drawn;
}

}  // namespace render
