// What the picture targets share: a loaded picture drawn as the slideshow would,
// as long as it is small. Every input's header is read (that is what an input
// claiming a large picture exercises); the drawing is kept to sizes that let a run
// take about a millisecond, since a few bytes may claim a picture that takes each
// run far longer to draw, and the fuzzer would explore nothing else:
// - up to 256 x 256 pixels, drawn every way: reduced (scaled decoding), at natural
//   size cut off (the rows and columns seen), and enlarged;
// - up to about a million, by readers that decode at a reduced scale (JPEG's DCT
//   scaling, libwebp's), drawn once into a few pixels, which decodes little of it;
// - larger ones, or by the other readers, are not drawn.
#pragma once

#include "base/SysUtils.h"
#include "picture/Graphics.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

constexpr int64_t kFullyDrawnPixels = int64_t{1} << 16;
constexpr int64_t kMaxDrawnPixels = int64_t{1} << 20;

// The screen is a few pixels: every way of drawing (reducing, cropping, skipping,
// enlarging) is taken as it would be on a large one, with little pixel work.
constexpr int kScreenWidth = 32, kScreenHeight = 24;
inline PixelBuffer Screen() { return PixelBuffer(kScreenWidth, kScreenHeight); }
inline TRect WholeScreen() { return Rect(0, 0, kScreenWidth, kScreenHeight); }

inline int64_t PixelsOf(const TGraphic& graphic) { return int64_t{graphic.Width()} * graphic.Height(); }

enum class Decoding { Whole, Reduced };

// The ways of drawing, each a decode of its own: stretched to the screen, at
// natural size in the middle (cut off on every side), reduced to a third partly off
// the screen, and enlarged with a little of it seen.
constexpr int kWays = 4;
constexpr unsigned kEveryWay = (1u << kWays) - 1;

// Draws the picture the ways chosen (bits 0 to kWays - 1 of `ways`); true when it
// is small enough to be drawn so, and a target may add ways of its own.
inline bool DrawAsTheSlideshowWould(TGraphic& graphic, Decoding decoding = Decoding::Whole, unsigned ways = kEveryWay) {
    const int64_t pixels = PixelsOf(graphic);
    PixelBuffer screen = Screen();
    const TRect all = WholeScreen();
    if (pixels > kFullyDrawnPixels) {
        if (decoding == Decoding::Reduced && pixels <= kMaxDrawnPixels) graphic.Draw(screen, Rect(0, 0, 8, 6), all);
        return false;
    }
    const int width = graphic.Width(), height = graphic.Height();
    const int left = kScreenWidth / 2 - width / 2, top = kScreenHeight / 2 - height / 2;
    if (ways & 1u) graphic.Draw(screen, all, all);
    if (ways & 2u) graphic.Draw(screen, Rect(left, top, left + width, top + height), all);
    if (ways & 4u) graphic.Draw(screen, Rect(-3, -5, width / 3 + 1, height / 3 + 1), Rect(7, 3, 20, 17));
    if (ways & 8u) graphic.Draw(screen, Rect(0, 0, width * 2 + 1, height * 2 + 1), Rect(10, 7, 17, 13));
    return true;
}

// Reads the bytes as a file of the reader's kind and draws the picture; data not
// of the kind raises EInvalidGraphic, the reader's answer rather than a finding.
template <typename Reader>
int LoadAndDraw(const uint8_t* data, size_t size, Decoding decoding = Decoding::Whole) {
    Reader picture;
    try {
        picture.LoadFromBytes(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    DrawAsTheSlideshowWould(picture, decoding);
    return 0;
}

// A number that follows every byte of the input, to choose among ways of drawing
// where drawing each way for every input would be too slow: a mutation anywhere
// may choose another.
inline unsigned ChoiceOf(const uint8_t* data, size_t size) {
    unsigned sum = static_cast<unsigned>(size);
    for (size_t i = 0; i < size; ++i) sum += data[i];
    return sum;
}

}  // namespace fuzz
