// A picture as a renderer draws it: premultiplied 0xAARRGGBB pixels, made once from
// a surface or a pixel buffer and never changed. The pixels are kept for the
// picture's life: a backend made anew (after a lost device, or GDI taking over)
// draws them again without the picture being read again.
#pragma once

#include "picture/PixelBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class Surface;

namespace render {

class Picture {
public:
    // The drawn part of a surface (its pixels as they are), or an opaque pixel
    // buffer (0x00RRGGBB, taken as alpha 0xFF). Null without the memory.
    static std::shared_ptr<Picture> FromSurface(const Surface& surface);
    static std::shared_ptr<Picture> FromPixels(const PixelBuffer& pixels);
    // Premultiplied pixels of width x height, rows top-down without padding.
    static std::shared_ptr<Picture> FromPremultiplied(int width, int height, PixelBuffer::Storage pixels);

    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture();

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Opaque() const { return opaque_; }
    const uint32_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_); }
    const PixelBuffer::Storage& Pixels() const { return pixels_; }

    // What a backend made of the picture (a texture), for the backend that made it:
    // `owner` tells one backend's from another's (NewOwner). Any thread may ask or
    // set it.
    std::shared_ptr<void> Uploaded(uint64_t owner) const;
    void SetUploaded(uint64_t owner, std::shared_ptr<void> uploaded) const;
    // Lets go of what `owner` made of it, if that is what it holds.
    void DropUploaded(uint64_t owner) const;

    // A number no other backend of the process has had (never 0).
    static uint64_t NewOwner();

private:
    Picture(int width, int height, PixelBuffer::Storage pixels);

    int width_;
    int height_;
    bool opaque_;
    PixelBuffer::Storage pixels_;
    mutable std::mutex mutex_;
    mutable uint64_t owner_ = 0;
    mutable std::shared_ptr<void> uploaded_;
};

}  // namespace render
