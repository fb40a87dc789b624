/*
 * Draws scenes through one backend at a time, Direct3D first unless told otherwise, with GDI as
 * the fallback. The last scenes are kept, so an unchanged frame can be skipped and a lost one
 * drawn again on a new backend. Uploads may come from other threads, so uploads_ is exchanged
 * under its own mutex whenever the backend changes.
 */
#include "render/Renderer.h"

#include "render/Picture.h"

namespace render {

namespace {

std::unique_ptr<Backend> Made(const std::function<std::unique_ptr<Backend>()>& maker) {
    return maker ? maker() : nullptr;
}

}  // namespace

Renderer::Renderer(BackendMakers makers, bool gdiOnly) : makers_(std::move(makers)) {
    if (!gdiOnly) use(Made(makers_.direct3D));
    if (!backend_) takeGdi();
}

Renderer::~Renderer() { Release(); }

void Renderer::use(std::unique_ptr<Backend> backend) {
    backend_ = std::move(backend);
    std::shared_ptr<Uploader> uploads = backend_ ? backend_->Uploads() : nullptr;
    std::lock_guard<std::mutex> lock(uploadsMutex_);
    uploads_ = std::move(uploads);
}

void Renderer::takeGdi() {
    // Direct3D is not tried again in this window: a device that cannot be made now
    // would be tried at every frame.
    makers_.direct3D = nullptr;
    use(Made(makers_.gdi));
}

void Renderer::Upload(const Picture& picture) const {
    std::shared_ptr<Uploader> uploads;
    {
        std::lock_guard<std::mutex> lock(uploadsMutex_);
        // The copied pointer keeps the uploader alive while the upload runs outside the lock, so a
        // change of backend need not wait for it.
        uploads = uploads_;
    }
    if (uploads) uploads->Upload(picture);
}

bool Renderer::Draw(const std::vector<Scene>& scenes, PixelBuffer* copy) {
    if (!backend_) return false;
    if (drawn_ && !copy && scenes == last_) return false;
    // Redraw passes last_ itself, which needs no copy.
    if (&scenes != &last_) last_ = scenes;
    drawn_ = false;
    DrawResult result = backend_->Draw(last_, copy);
    if (result == DrawResult::Lost) {
        // Made again once; a device lost again at its first frame hands over to GDI.
        backend_->Release();
        // Once GDI has taken over this maker is empty, so Made returns null and the GDI branch
        // follows.
        use(Made(makers_.direct3D));
        if (backend_) result = backend_->Draw(last_, copy);
        if (!backend_ || result == DrawResult::Lost) {
            if (backend_) backend_->Release();
            takeGdi();
            if (!backend_) return false;
            result = backend_->Draw(last_, copy);
        }
    }
    // Unless the frame was shown, the same scenes are drawn again at the next call.
    drawn_ = result == DrawResult::Shown;
    return drawn_;
}

bool Renderer::Redraw(PixelBuffer* copy) {
    // Without this, Draw would skip scenes equal to last_.
    drawn_ = false;
    return Draw(last_, copy);
}

void Renderer::Release() {
    // Makes a second call harmless, such as the destructor's after an explicit release.
    if (!backend_) return;
    {
        std::lock_guard<std::mutex> lock(uploadsMutex_);
        uploads_.reset();
    }
    backend_->Release();
    backend_.reset();
    last_.clear();
}

}  // namespace render
