// What the picture targets share: a loaded picture drawn as the slideshow would,
// as long as it is small. A header claiming more than about a million pixels is
// read (the header reading is what such an input exercises) but not drawn: a few
// bytes may claim a picture that takes each run seconds to draw, and the fuzzer
// would explore nothing else.
#pragma once

#include "vcl/Graphics.h"

#include <cstdint>

namespace fuzz {

constexpr int64_t kMaxDrawnPixels = int64_t{1} << 20;

inline bool SmallEnoughToDraw(const TGraphic& graphic) {
    return int64_t{graphic.Width()} * graphic.Height() <= kMaxDrawnPixels;
}

// Reduced (scaled decoding), at natural size cut off (the rows and columns seen),
// and enlarged.
inline void DrawAsTheSlideshowWould(TGraphic& graphic) {
    if (!SmallEnoughToDraw(graphic)) return;
    const int width = graphic.Width(), height = graphic.Height();
    PixelBuffer screen(96, 64);
    const TRect all = Rect(0, 0, 96, 64);
    graphic.Draw(screen, all, all);
    graphic.Draw(screen, Rect(48 - width / 2, 32 - height / 2, 48 - width / 2 + width, 32 - height / 2 + height), all);
    graphic.Draw(screen, Rect(-3, -5, width / 3 + 1, height / 3 + 1), Rect(20, 10, 60, 50));
    graphic.Draw(screen, Rect(0, 0, width * 2 + 1, height * 2 + 1), Rect(30, 20, 50, 40));
}

}  // namespace fuzz
