// A window's pixels: what the form paints its background and pictures into before
// they go to the screen.
#pragma once

#include "base/Colors.h"
#include "base/Types.h"
#include "picture/PixelMemory.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

// The allocator of a pixel buffer's pixels: pixel memory, not kept when let go.
template <typename T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U>&) {}
    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        void* memory = AllocatePixelMemory(count * sizeof(T));
        if (!memory) throw std::bad_alloc();
        return static_cast<T*>(memory);
    }
    void deallocate(T* pixels, size_t count) { FreePixelMemory(pixels, count * sizeof(T)); }
    template <typename U>
    bool operator==(const PixelAllocator<U>&) const {
        return true;
    }
    template <typename U>
    bool operator!=(const PixelAllocator<U>&) const {
        return false;
    }
};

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
    // Fills everything but `kept`.
    void FillAround(const TRect& kept, uint32_t pixel);
    // Changes the size, keeping the memory where it suffices; the pixels are then
    // undefined until filled.
    void Resize(int width, int height);
    using Storage = std::vector<uint32_t, PixelAllocator<uint32_t>>;
    const Storage& Pixels() const { return pixels_; }

private:
    int width_ = 0;
    int height_ = 0;
    Storage pixels_;
};

// The pixel of a plain colour (0x00BBGGRR) in a pixel buffer.
inline uint32_t PixelOf(TColor color) {
    const uint32_t c = static_cast<uint32_t>(color);
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
