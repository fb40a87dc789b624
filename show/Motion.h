// Pan and zoom: each picture moves, while it is on screen, from a start part of it to
// an end part, shown in its placed rectangle (the background around stays). Plain
// geometry, so that the reading thread prepares a picture for the motion it will
// make and the schedule moves it by the clock.
#pragma once

#include "base/Types.h"
#include "store/Settings.h"

#include <cstdint>

// A rectangle in fractions of a picture's width and height: (0, 0, 1, 1) is all of it.
struct PicturePart {
    double left = 0;
    double top = 0;
    double right = 1;
    double bottom = 1;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
    bool operator==(const PicturePart& other) const {
        return left == other.left && top == other.top && right == other.right && bottom == other.bottom;
    }
};

// The largest zoom a picture reaches with a motion (store::MotionMode): 1 for none
// and for any value not offered.
double LargestZoom(int motion);

// The part of the picture shown at the start and at the end of its time on screen.
struct MotionPath {
    PicturePart start;
    PicturePart end;
    bool Still() const { return start == end; }
};

// The path of the `number`th picture a monitor shows (0 for its first): zooming in
// from all of it for even numbers, out to all of it for odd ones, between 1 and
// LargestZoom, panning in a direction drawn from `seed` and the number. A picture
// whose shape (placed width by height) differs from its area's by more than a tenth
// pans along its longer side; otherwise in any of eight directions. Still without
// motion or without a size.
MotionPath PlanMotion(int motion, uint64_t number, uint64_t seed, const TRect& placed, const TRect& area);

// Where the picture is at `progress` (0 .. 1 of its time on screen, clamped), eased
// at both ends: it starts and stops without a jolt.
PicturePart PartAt(const MotionPath& path, double progress);

// The size a picture is best prepared at for its motion: its placed size times the
// largest zoom it reaches on its path, never above its natural size (and never
// below its placed size).
void PreparedSize(const MotionPath& path, const TRect& placed, int naturalWidth, int naturalHeight, int& width,
                  int& height);

// The part of the picture prepared at width x height (in that size's pixels) that
// can be seen while it moves along its path in `placed`, of which only `seen` (the
// placed rectangle's visible part) shows: the union of the parts seen at both ends.
TRect PreparedPart(const MotionPath& path, const TRect& placed, const TRect& seen, int width, int height);
