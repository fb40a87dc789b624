/*
 * Holds a window's pixels in one unpadded block and fills rectangles of it. Sizes below zero
 * become zero, and Fill clips to the buffer, so callers may pass areas that reach outside.
 */
#include "picture/PixelBuffer.h"

#include <algorithm>

PixelBuffer::PixelBuffer(int width, int height, uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

void PixelBuffer::Fill(const TRect& area, uint32_t pixel) {
    const int left = std::max(area.Left, 0);
    const int top = std::max(area.Top, 0);
    const int right = std::min(area.Right, width_);
    const int bottom = std::min(area.Bottom, height_);
    // Without this, std::fill would be given an end before its start; an area empty in height just
    // runs no rows.
    if (left >= right) return;
    for (int y = top; y < bottom; ++y) std::fill(Row(y) + left, Row(y) + right, pixel);
}

void PixelBuffer::FillAround(const TRect& kept, uint32_t pixel) {
    const TRect inner = Intersection(kept, Rect(0, 0, width_, height_));
    if (inner.Width() <= 0 || inner.Height() <= 0) return Fill(Rect(0, 0, width_, height_), pixel);
    // Four bands that do not overlap. In a 10 x 10 buffer keeping (2, 3, 6, 7): rows 0 to 2,
    // columns 0 to 1 and 6 to 9 of rows 3 to 6, then rows 7 to 9.
    Fill(Rect(0, 0, width_, inner.Top), pixel);
    Fill(Rect(0, inner.Top, inner.Left, inner.Bottom), pixel);
    Fill(Rect(inner.Right, inner.Top, width_, inner.Bottom), pixel);
    Fill(Rect(0, inner.Bottom, width_, height_), pixel);
}

void PixelBuffer::Resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    // Old pixels keep their index, not their place: going from width 4 to 5, the pixel at (0, 1)
    // lands at (4, 0).
    pixels_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
}
