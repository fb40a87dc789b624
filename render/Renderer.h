// A window's renderer: draws its scenes with the Direct3D backend where a hardware
// device can be had, otherwise (and for good once a lost device cannot be made
// again) with the GDI backend. A lost device is made again at once and the same
// frame drawn, its pictures prepared again from their kept pixels: no frame is
// skipped and no picture lost. Nothing is drawn while the scenes stay the same.
#pragma once

#include "render/Backend.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace render {

// The makers of the backends for one window: null, or a maker's null result, when
// that backend cannot be had (no hardware device, a software adapter).
struct BackendMakers {
    std::function<std::unique_ptr<Backend>()> direct3D;
    std::function<std::unique_ptr<Backend>()> gdi;
};

class Renderer {
public:
    // `gdiOnly`: never Direct3D (the preview, whose child window shows nothing drawn
    // by the graphics card).
    Renderer(BackendMakers makers, bool gdiOnly);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Whether it has a backend to draw with (none once released, or when not even
    // GDI could be had); Kind only then.
    bool Drawing() const { return backend_ != nullptr; }
    BackendKind Kind() const { return backend_->Kind(); }

    // Prepares a picture for drawing, on any thread: a texture on Direct3D, made
    // ready to draw there, the driver's own work included. A picture not prepared is
    // prepared when first drawn.
    void Upload(const Picture& picture) const;

    // Draws the scenes, unless they are what was last drawn and the window has not
    // been uncovered since (Invalidate). True when a frame was shown.
    bool Draw(const std::vector<Scene>& scenes, PixelBuffer* copy = nullptr);
    // The window's pixels must be drawn again (WM_PAINT): the next Draw draws.
    void Invalidate() { drawn_ = false; }
    // Draws the last scenes again.
    bool Redraw(PixelBuffer* copy = nullptr);

    void* FrameWaitable() const { return backend_ ? backend_->FrameWaitable() : nullptr; }
    bool FrameDrawn() { return !backend_ || backend_->FrameDrawn(); }
    void WaitUntilDrawn() {
        if (backend_) backend_->WaitUntilDrawn();
    }

    // Before the window goes: everything the backend holds is let go, in order.
    // Uploads still running on other threads end on their own, without a wait.
    void Release();

private:
    void use(std::unique_ptr<Backend> backend);
    void takeGdi();

    BackendMakers makers_;
    std::unique_ptr<Backend> backend_;
    mutable std::mutex uploadsMutex_;
    std::shared_ptr<Uploader> uploads_;
    std::vector<Scene> last_;
    bool drawn_ = false;
};

}  // namespace render
