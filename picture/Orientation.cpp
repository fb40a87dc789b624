/*
 * Maps between a picture as shown and as stored. StoredPoint holds the whole geometry, one formula
 * per orientation, and the other mappings are built on it: StoredRect maps two corners through it,
 * and OrientPixels derives its pointer steps from three mapped points. A change to a formula
 * therefore reaches the rectangle to decode and the copying of its pixels together.
 */
#include "picture/Orientation.h"

#include <algorithm>
#include <cstdint>

Orientation Inverse(Orientation orientation) {
    switch (orientation) {
    case Orientation::Rotate90: return Orientation::Rotate270;
    case Orientation::Rotate270: return Orientation::Rotate90;
    default: return orientation;  // mirrors and the half turn undo themselves
    }
}

// x and y count in the shown picture, right and bottom in the stored one. Stored as 4 x 3 and
// turned by Rotate90, the picture shows as 3 x 4: shown (0, 0) is stored (0, 2), the bottom left,
// and shown (2, 0) is stored (0, 0).
TPoint StoredPoint(Orientation orientation, int x, int y, int storedWidth, int storedHeight) {
    const int right = storedWidth - 1;
    const int bottom = storedHeight - 1;
    switch (orientation) {
    case Orientation::Normal: return {x, y};
    case Orientation::MirrorHorizontal: return {right - x, y};
    case Orientation::Rotate180: return {right - x, bottom - y};
    case Orientation::MirrorVertical: return {x, bottom - y};
    case Orientation::Transpose: return {y, x};
    case Orientation::Rotate90: return {y, bottom - x};
    case Orientation::Transverse: return {right - y, bottom - x};
    case Orientation::Rotate270: return {right - y, x};
    }
    // Reached only by a number outside the enumeration, which is treated as Normal.
    return {x, y};
}

TRect StoredRect(Orientation orientation, const TRect& shown, int storedWidth, int storedHeight) {
    if (shown.Width() <= 0 || shown.Height() <= 0) return Rect(0, 0, 0, 0);
    const TPoint first = StoredPoint(orientation, shown.Left, shown.Top, storedWidth, storedHeight);
    // Right and Bottom lie one past the last pixel, so the last pixel itself is mapped and one is
    // added back afterwards. A turn or mirror can swap the corners, hence the min and max. With 4
    // x 3 stored and Rotate90, shown (0, 0, 2, 1) maps to (0, 2) and (0, 1), giving (0, 1, 1, 3).
    const TPoint last = StoredPoint(orientation, shown.Right - 1, shown.Bottom - 1, storedWidth, storedHeight);
    return Rect(std::min(first.X, last.X), std::min(first.Y, last.Y), std::max(first.X, last.X) + 1,
                std::max(first.Y, last.Y) + 1);
}

void OrientPixels(Orientation orientation, const uint32_t* stored, size_t storedStride, const TRect& storedArea,
                  int storedWidth, int storedHeight, uint32_t* shown, size_t shownStride, const TRect& shownArea) {
    if (shownArea.Width() <= 0) return;
    // Along a shown row the stored point moves by a fixed step: one pixel across or
    // one row down, forwards or backwards.
    const TPoint origin = StoredPoint(orientation, shownArea.Left, shownArea.Top, storedWidth, storedHeight);
    // These neighbours may lie outside the picture when the area is one pixel wide or high; only
    // their coordinates are used, no pixel is read there.
    const TPoint across = StoredPoint(orientation, shownArea.Left + 1, shownArea.Top, storedWidth, storedHeight);
    const TPoint down = StoredPoint(orientation, shownArea.Left, shownArea.Top + 1, storedWidth, storedHeight);
    const auto offset = [&](int dx, int dy) {
        // Signed arithmetic, since steps can be negative: with Rotate90 a step across is one
        // stored row up (-storedStride) and a step down is one pixel right (+1).
        return static_cast<std::ptrdiff_t>(dy) * static_cast<std::ptrdiff_t>(storedStride) + dx;
    };
    const std::ptrdiff_t stepAcross = offset(across.X - origin.X, across.Y - origin.Y);
    const std::ptrdiff_t stepDown = offset(down.X - origin.X, down.Y - origin.Y);
    // `stored` points at the top left of storedArea, not of the whole picture, so the area's
    // corner is subtracted first.
    const uint32_t* rowStart = stored + offset(origin.X - storedArea.Left, origin.Y - storedArea.Top);
    for (int y = 0; y < shownArea.Height(); ++y, rowStart += stepDown, shown += shownStride) {
        const uint32_t* source = rowStart;
        for (int x = 0; x < shownArea.Width(); ++x, source += stepAcross) shown[x] = *source;
    }
}
