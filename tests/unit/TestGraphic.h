// A picture for tests of the picture control: every pixel tells where in the picture
// it comes from, so a test can read placement and cut-off straight from the buffer.
#pragma once

#include "vcl/Graphics.h"
#include "vcl/SysUtils.h"

#include <algorithm>
#include <memory>
#include <ostream>

class TestGraphic : public TGraphic {
public:
    TestGraphic(int width = 0, int height = 0) : width_(width), height_(height) {}

    // Picture pixel (x, y) as it lands in a buffer: never 0, so it differs from a
    // black background.
    static uint32_t PixelAt(int x, int y) { return 0x800000u | (static_cast<uint32_t>(x & 0x7FF) << 11) | (y & 0x7FF); }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Nearest picture pixel for each destination pixel: enough to see where a picture
    // lands and how it is stretched.
    void Draw(PixelBuffer& target, const TRect& destination, const TRect& clip) override {
        ++drawCount;
        lastDestination = destination;
        const int left = std::max({destination.Left, clip.Left, 0});
        const int top = std::max({destination.Top, clip.Top, 0});
        const int right = std::min({destination.Right, clip.Right, target.Width()});
        const int bottom = std::min({destination.Bottom, clip.Bottom, target.Height()});
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const int sourceX = static_cast<int>(int64_t{x - destination.Left} * width_ / destination.Width());
                const int sourceY = static_cast<int>(int64_t{y - destination.Top} * height_ / destination.Height());
                target.Row(y)[x] = PixelAt(sourceX, sourceY);
            }
    }
    std::unique_ptr<TGraphic> Clone() const override { return std::make_unique<TestGraphic>(width_, height_); }
    void LoadFromFile(const std::string&) override { throw EInvalidGraphic("not loadable"); }

    void Resize(int width, int height) {
        width_ = width;
        height_ = height;
    }

    int drawCount = 0;
    TRect lastDestination;

private:
    int width_;
    int height_;
};

// Readable rectangles in test failures.
inline std::ostream& operator<<(std::ostream& out, const TRect& rect) {
    return out << "(" << rect.Left << ", " << rect.Top << ", " << rect.Right << ", " << rect.Bottom << ")";
}
