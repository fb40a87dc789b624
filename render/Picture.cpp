/*
 * Builds pictures by copying pixels into tightly packed storage, and keeps one slot for what a
 * backend made of each. The factories meet in FromPremultiplied, which checks the size. The slot
 * and its owner number change together under mutex_, so a backend is not given another's upload.
 */
#include "render/Picture.h"

#include "picture/Surface.h"

#include <atomic>
#include <new>

namespace render {

Picture::Picture(int width, int height, PixelBuffer::Storage pixels)
    : width_(width), height_(height), opaque_(true), pixels_(std::move(pixels)) {
    // One pixel with alpha below 0xFF settles it; a picture without pixels counts as opaque.
    for (uint32_t pixel : pixels_) {
        if ((pixel >> 24) != 0xFF) {
            opaque_ = false;
            break;
        }
    }
}

Picture::~Picture() = default;

std::shared_ptr<Picture> Picture::FromPremultiplied(int width, int height, PixelBuffer::Storage pixels) {
    // Negative sizes are refused before the casts, which would turn them into huge values;
    // multiplying as size_t avoids int overflow.
    if (width < 0 || height < 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return nullptr;
    return std::shared_ptr<Picture>(new (std::nothrow) Picture(width, height, std::move(pixels)));
}

std::shared_ptr<Picture> Picture::FromSurface(const Surface& surface) {
    const TRect drawn = surface.Drawn();
    const TRect area = surface.Area();
    // An empty drawn part gives a picture of no pixels, not null.
    const int width = std::max(drawn.Width(), 0), height = std::max(drawn.Height(), 0);
    try {
        PixelBuffer::Storage pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y) {
            // Row and column count from the area's corner: with area.Left 10 and drawn.Left 14,
            // copying starts 4 pixels into the row.
            const uint32_t* row = surface.Row(drawn.Top - area.Top + y) + (drawn.Left - area.Left);
            std::copy(row, row + width, pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width));
        }
        // A surface drawn opaque may leave its alpha bytes as the reader wrote them.
        if (surface.Opaque())
            for (uint32_t& pixel : pixels) pixel |= 0xFF000000u;
        return FromPremultiplied(width, height, std::move(pixels));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::shared_ptr<Picture> Picture::FromPixels(const PixelBuffer& buffer) {
    try {
        PixelBuffer::Storage pixels(buffer.Pixels().size());
        // 0x00112233 becomes 0xFF112233.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = buffer.Pixels()[i] | 0xFF000000u;
        return FromPremultiplied(buffer.Width(), buffer.Height(), std::move(pixels));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

uint64_t Picture::NewOwner() {
    static std::atomic<uint64_t> last{0};
    // Counting starts at 1, which leaves 0 to mean that nobody owns the slot.
    return ++last;
}

std::shared_ptr<void> Picture::Uploaded(uint64_t owner) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return owner_ == owner ? uploaded_ : nullptr;
}

void Picture::SetUploaded(uint64_t owner, std::shared_ptr<void> uploaded) const {
    // Declared outside the locked block, so the old upload is destroyed after the mutex is
    // released.
    std::shared_ptr<void> previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        previous = std::move(uploaded_);
        owner_ = owner;
        uploaded_ = std::move(uploaded);
    }
    // What it held goes outside the lock: letting go of a texture may take a while.
}

void Picture::DropUploaded(uint64_t owner) const {
    std::shared_ptr<void> previous;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Another backend may have replaced the upload since; its own must stay.
        if (owner_ != owner) return;
        previous = std::move(uploaded_);
        owner_ = 0;
    }
}

}  // namespace render
