// How a picture's stored pixels are turned to be shown: the eight orientations of
// the EXIF Orientation tag, by their numbers there.
#pragma once

#include "base/Types.h"

#include <cstddef>
#include <cstdint>

enum class Orientation {
    Normal = 1,
    MirrorHorizontal = 2,
    Rotate180 = 3,
    MirrorVertical = 4,
    Transpose = 5,   // mirrored along the diagonal from the top left
    Rotate90 = 6,    // turned a quarter clockwise to be shown
    Transverse = 7,  // mirrored along the diagonal from the top right
    Rotate270 = 8,   // turned a quarter counter-clockwise to be shown
};

// Whether the shown picture's width is the stored height.
inline bool SwapsAxes(Orientation orientation) { return static_cast<int>(orientation) >= 5; }

// The orientation that turns the shown picture back into the stored one.
Orientation Inverse(Orientation orientation);

// The stored pixel shown at (x, y) of a picture stored as storedWidth x storedHeight.
TPoint StoredPoint(Orientation orientation, int x, int y, int storedWidth, int storedHeight);

// The stored pixels that make up the rectangle `shown` of the shown picture.
TRect StoredRect(Orientation orientation, const TRect& shown, int storedWidth, int storedHeight);

// Turns pixels held in stored orientation into shown orientation. `stored` holds the
// part `storedArea` of a picture stored as storedWidth x storedHeight, a row every
// `storedStride` pixels; `shown` receives the part `shownArea` (whose stored pixels
// lie inside storedArea), a row every `shownStride` pixels.
void OrientPixels(Orientation orientation, const uint32_t* stored, size_t storedStride, const TRect& storedArea,
                  int storedWidth, int storedHeight, uint32_t* shown, size_t shownStride, const TRect& shownArea);
