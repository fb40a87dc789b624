#include "render/Gdi.h"

#include "render/Compositor.h"
#include "render/Direct3D.h"
#include "render/Renderer.h"

namespace render {

namespace {

class GdiBackend final : public Backend {
public:
    explicit GdiBackend(HWND window) : window_(window) {}

    BackendKind Kind() const override { return BackendKind::Gdi; }

    DrawResult Draw(const std::vector<Scene>& scenes, PixelBuffer* copy) override {
        RECT client{};
        if (!window_ || !GetClientRect(window_, &client)) return DrawResult::Shown;
        const int width = client.right - client.left, height = client.bottom - client.top;
        if (width <= 0 || height <= 0) return DrawResult::Shown;
        frame_.Resize(width, height);
        frame_.Fill(Rect(0, 0, width, height), 0);
        compositor_.Draw(scenes, frame_);
        if (copy) *copy = frame_;
        HDC dc = GetDC(window_);
        if (!dc) return DrawResult::Shown;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                          static_cast<UINT>(height), frame_.Pixels().data(), &info, DIB_RGB_COLORS);
        ReleaseDC(window_, dc);
        return DrawResult::Shown;
    }

    void Release() override { window_ = nullptr; }

private:
    HWND window_;
    Compositor compositor_;
    PixelBuffer frame_;
};

}  // namespace

std::unique_ptr<Backend> MakeGdiBackend(HWND window) { return std::make_unique<GdiBackend>(window); }

std::unique_ptr<Renderer> MakeWindowRenderer(HWND window, bool gdiOnly) {
    BackendMakers makers;
    makers.direct3D = [window] { return MakeDirect3DBackend(window); };
    makers.gdi = [window] { return MakeGdiBackend(window); };
    return std::make_unique<Renderer>(std::move(makers), gdiOnly);
}

}  // namespace render
