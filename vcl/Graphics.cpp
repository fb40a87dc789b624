#include "vcl/Graphics.h"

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
    if (left >= right) return;
    for (int y = top; y < bottom; ++y) std::fill(Row(y) + left, Row(y) + right, pixel);
}
