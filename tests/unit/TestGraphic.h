// A picture for tests of the picture control: every pixel tells where in the picture
// it comes from, so a test can read placement and cut-off straight from the buffer.
#pragma once

#include "base/SysUtils.h"
#include "picture/Graphics.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <ostream>
#include <vector>

class TestGraphic : public TGraphic {
public:
    TestGraphic(int width = 0, int height = 0) : width_(width), height_(height) {}

    // Picture pixel (x, y) as it lands in a buffer: never 0, so it differs from a
    // black background.
    static uint32_t PixelAt(int x, int y) { return 0x800000u | (static_cast<uint32_t>(x & 0x7FF) << 11) | (y & 0x7FF); }

    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // Decodes at exactly the drawn size, the nearest picture pixel for each drawn
    // pixel: enough to see where a picture lands and how it is stretched.
    void Decode(RowSink& sink, int drawnWidth, int drawnHeight) const override {
        ++decodes_;
        const bool fails = failures_ > 0;
        if (fails) --failures_;
        const TRect needed = sink.Begin(drawnWidth, drawnHeight, RowFormat(4, alpha_));
        std::vector<uint32_t> row(static_cast<size_t>(std::max(needed.Width(), 0)));
        for (int y = needed.Top; y < std::min(needed.Bottom, decodedRows_) && !sink.Done(); ++y) {
            for (int x = needed.Left; x < needed.Right; ++x) {
                const int sourceX = static_cast<int>(int64_t{x} * width_ / drawnWidth);
                const int sourceY = static_cast<int>(int64_t{y} * height_ / drawnHeight);
                row[static_cast<size_t>(x - needed.Left)] = PixelAt(sourceX, sourceY);
            }
            if (fails && y - needed.Top == failingRow_) throw std::bad_alloc();
            sink.PushRow(reinterpret_cast<const uint8_t*>(row.data()));
        }
    }
    std::unique_ptr<TGraphic> Clone() const override {
        auto copy = std::make_unique<TestGraphic>(width_, height_);
        copy->decodedRows_ = decodedRows_;
        copy->alpha_ = alpha_;
        copy->failingRow_ = failingRow_;
        copy->failures_ = failures_;
        return copy;
    }
    void LoadFromFile(const std::string&) override { throw EInvalidGraphic("not loadable"); }
    void Clear() override { Resize(0, 0); }

    void Resize(int width, int height) {
        width_ = width;
        height_ = height;
    }
    // As a damaged file: decoding stops after the first `rows` rows drawn.
    void StopAfterRows(int rows) { decodedRows_ = rows; }
    // As memory running out part-way: the next `times` decodes raise std::bad_alloc
    // after pushing their first `rows` rows.
    void FailAfterRows(int rows, int times) {
        failingRow_ = rows;
        failures_ = times;
    }
    int Decodes() const { return decodes_; }
    // Pushes its rows as having alpha, as a picture with transparency does.
    void SetAlpha(bool alpha) { alpha_ = alpha; }

private:
    int width_;
    int height_;
    int decodedRows_ = INT_MAX;
    bool alpha_ = false;
    int failingRow_ = 0;
    mutable int failures_ = 0;
    mutable int decodes_ = 0;
};

// Readable rectangles in test failures.
inline std::ostream& operator<<(std::ostream& out, const TRect& rect) {
    return out << "(" << rect.Left << ", " << rect.Top << ", " << rect.Right << ", " << rect.Bottom << ")";
}
