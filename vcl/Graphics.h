// Pictures of the class library: a pixel buffer that every graphic draws into, and
// the graphic classes. Portable: the Win32 layer only copies a finished buffer to
// the screen.
#pragma once

#include "vcl/Colors.h"
#include "vcl/Types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// 32-bit pixels 0x00RRGGBB (the byte order of a Win32 32-bit top-down DIB), rows
// top-down, no padding.
class PixelBuffer {
public:
    PixelBuffer() = default;
    PixelBuffer(int width, int height, uint32_t fill = 0);
    int Width() const { return width_; }
    int Height() const { return height_; }
    uint32_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    const uint32_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    uint32_t Pixel(int x, int y) const { return Row(y)[x]; }
    void Fill(const TRect& area, uint32_t pixel);
    const std::vector<uint32_t>& Pixels() const { return pixels_; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
};

// The pixel of a plain colour (0x00BBGGRR) in a pixel buffer.
inline uint32_t PixelOf(TColor color) {
    const uint32_t c = static_cast<uint32_t>(color);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// A picture that knows its natural size and draws itself scaled into any rectangle
// of a pixel buffer, clipped to a rectangle of that buffer.
class TGraphic {
public:
    virtual ~TGraphic() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    bool Empty() const { return Width() <= 0 || Height() <= 0; }
    // Draws the whole picture stretched to `destination` (which may lie partly
    // outside the buffer); only pixels inside `clip` and the buffer are written.
    virtual void Draw(PixelBuffer& target, const TRect& destination, const TRect& clip) = 0;
    // An independent object showing the same picture (shared data where immutable).
    virtual std::unique_ptr<TGraphic> Clone() const = 0;
    virtual void LoadFromFile(const std::string& path) = 0;
};
