#include "show/Motion.h"

#include <algorithm>
#include <cmath>

namespace {

// SplitMix64: a well-mixed number from the seed and the picture's number.
uint64_t mixed(uint64_t value) {
    value += 0x9E3779B97F4A7C15ull;
    value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
    value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
    return value ^ (value >> 31);
}

// The part of a picture zoomed `zoom` times, moved from the centre by dx, dy times
// the room there is (-1 .. 1 each).
PicturePart zoomedPart(double zoom, double dx, double dy) {
    const double size = 1.0 / zoom;
    const double room = (1.0 - size) / 2;
    const double centreX = 0.5 + dx * room;
    const double centreY = 0.5 + dy * room;
    return {centreX - size / 2, centreY - size / 2, centreX + size / 2, centreY + size / 2};
}

double lerp(double from, double to, double t) { return from + (to - from) * t; }

// The part of a span (0 .. length in the prepared size) that `seen` shows of the
// placed span when `part` of the picture is in it.
void seenSpan(double partFrom, double partTo, int placedFrom, int placedTo, int seenFrom, int seenTo, double& from,
              double& to) {
    const double placed = placedTo - placedFrom;
    from = partFrom + (partTo - partFrom) * (seenFrom - placedFrom) / placed;
    to = partFrom + (partTo - partFrom) * (seenTo - placedFrom) / placed;
}

}  // namespace

double LargestZoom(int motion) {
    switch (motion) {
    case store::moGentle: return 1.15;
    case store::moStrong: return 1.3;
    default: return 1.0;
    }
}

MotionPath PlanMotion(int motion, uint64_t number, uint64_t seed, const TRect& placed, const TRect& area) {
    const double zoom = LargestZoom(motion);
    if (zoom <= 1.0 || placed.Width() <= 0 || placed.Height() <= 0 || area.Width() <= 0 || area.Height() <= 0)
        return {};
    const uint64_t draw = mixed(seed ^ mixed(number));
    const double pictureShape = static_cast<double>(placed.Width()) / placed.Height();
    const double areaShape = static_cast<double>(area.Width()) / area.Height();
    double dx = 0;
    double dy = 0;
    if (std::fabs(std::log(pictureShape / areaShape)) > std::log(1.1)) {
        // Along the longer side, one way or the other.
        const double way = (draw & 1) ? 1.0 : -1.0;
        (pictureShape >= 1 ? dx : dy) = way;
    } else {
        static const int directions[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};
        const int* direction = directions[draw % 8];
        dx = direction[0];
        dy = direction[1];
    }
    const PicturePart whole;
    const PicturePart zoomed = zoomedPart(zoom, dx, dy);
    if (number % 2 == 0) return {whole, zoomed};
    return {zoomed, whole};
}

PicturePart PartAt(const MotionPath& path, double progress) {
    const double t = std::clamp(progress, 0.0, 1.0);
    const double eased = (1 - std::cos(t * 3.14159265358979323846)) / 2;
    return {lerp(path.start.left, path.end.left, eased), lerp(path.start.top, path.end.top, eased),
            lerp(path.start.right, path.end.right, eased), lerp(path.start.bottom, path.end.bottom, eased)};
}

void PreparedSize(const MotionPath& path, const TRect& placed, int naturalWidth, int naturalHeight, int& width,
                  int& height) {
    const double smallest = std::min({path.start.Width(), path.start.Height(), path.end.Width(), path.end.Height()});
    const double zoom = smallest > 0 ? 1.0 / smallest : 1.0;
    // Not above the picture's own size, but the placed size at the least, as
    // without motion.
    const double upTo = std::min(static_cast<double>(naturalWidth) / std::max(placed.Width(), 1),
                                 static_cast<double>(naturalHeight) / std::max(placed.Height(), 1));
    const double scale = std::max(1.0, std::min(zoom, upTo));
    width = static_cast<int>(std::lround(placed.Width() * scale));
    height = static_cast<int>(std::lround(placed.Height() * scale));
}

TRect PreparedPart(const MotionPath& path, const TRect& placed, const TRect& seen, int width, int height) {
    const TRect visible = Intersection(placed, seen);
    if (visible.Width() <= 0 || visible.Height() <= 0 || width <= 0 || height <= 0) return Rect(0, 0, 0, 0);
    double left = 1, right = 0, top = 1, bottom = 0;
    for (const PicturePart& part : {path.start, path.end}) {
        double from = 0, to = 0;
        seenSpan(part.left, part.right, placed.Left, placed.Right, visible.Left, visible.Right, from, to);
        left = std::min(left, from);
        right = std::max(right, to);
        seenSpan(part.top, part.bottom, placed.Top, placed.Bottom, visible.Top, visible.Bottom, from, to);
        top = std::min(top, from);
        bottom = std::max(bottom, to);
    }
    // Outward to whole pixels, with one more on each side for the filter's neighbours.
    const int x0 = std::max(0, static_cast<int>(std::floor(left * width)) - 1);
    const int y0 = std::max(0, static_cast<int>(std::floor(top * height)) - 1);
    const int x1 = std::min(width, static_cast<int>(std::ceil(right * width)) + 1);
    const int y1 = std::min(height, static_cast<int>(std::ceil(bottom * height)) + 1);
    return Rect(x0, y0, x1, y1);
}
