#include "render/Gdi.h"

#include "render/Compositor.h"
#include "render/Direct3D.h"
#include "render/Renderer.h"

namespace render {

namespace {

void ShowFrame(HDC dc, const PixelBuffer& frame) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = frame.Width();
    info.bmiHeader.biHeight = -frame.Height();  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(frame.Width()), static_cast<DWORD>(frame.Height()), 0, 0, 0,
                      static_cast<UINT>(frame.Height()), frame.Pixels().data(), &info, DIB_RGB_COLORS);
}

// The window the frames go to once a flip-model swap chain has shown frames in the
// window: GDI no longer reaches such a window, even after its swap chain is gone
// (nor, under Wine, its child windows); after the blt model it still does. A popup owned by the window covers its
// client area instead: it is never activated, so the keys stay the window's, and
// it hands every mouse message on to the window at the same client position.
class CoveringPopup {
public:
    CoveringPopup(HWND owner, const PixelBuffer& frame) : owner_(owner) {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = Procedure;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"TolvexGdiFrame";
            return RegisterClassW(&windowClass);
        }();
        handle_ =
            CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | (GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST),
                            reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(atom)), L"", WS_POPUP, 0, 0, 0, 0, owner,
                            nullptr, GetModuleHandleW(nullptr), nullptr);
        if (handle_) SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&frame));
    }
    ~CoveringPopup() {
        if (handle_) DestroyWindow(handle_);
    }
    CoveringPopup(const CoveringPopup&) = delete;
    CoveringPopup& operator=(const CoveringPopup&) = delete;
    HWND Handle() const { return handle_; }
    // Over the owner's client area, shown without taking the activation.
    void Cover(int width, int height) {
        POINT origin{0, 0};
        ClientToScreen(owner_, &origin);
        RECT now{};
        GetWindowRect(handle_, &now);
        const bool placed = now.left == origin.x && now.top == origin.y && now.right - now.left == width &&
                            now.bottom - now.top == height;
        if (!placed || !IsWindowVisible(handle_))
            SetWindowPos(handle_, nullptr, origin.x, origin.y, width, height,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
        if (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) {
            // Client positions are the same in both: the popup covers the client area.
            if (HWND owner = GetWindow(window, GW_OWNER)) return SendMessageW(owner, message, wParam, lParam);
        }
        switch (message) {
        case WM_MOUSEACTIVATE: return MA_NOACTIVATE;
        case WM_ERASEBKGND: return 1;
        case WM_PAINT: {
            // The last frame again, where the popup was uncovered.
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (const auto* frame = reinterpret_cast<const PixelBuffer*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                ShowFrame(dc, *frame);
            EndPaint(window, &paint);
            return 0;
        }
        default: return DefWindowProcW(window, message, wParam, lParam);
        }
    }

    HWND owner_;
    HWND handle_ = nullptr;
};

class GdiBackend final : public Backend {
public:
    explicit GdiBackend(HWND window) : window_(window) {
        if (window_ && FlipModelPresented(window_)) cover_ = std::make_unique<CoveringPopup>(window_, frame_);
    }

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
        HWND shown = window_;
        if (cover_ && cover_->Handle()) {
            cover_->Cover(width, height);
            shown = cover_->Handle();
        }
        HDC dc = GetDC(shown);
        if (!dc) return DrawResult::Shown;
        ShowFrame(dc, frame_);
        ReleaseDC(shown, dc);
        return DrawResult::Shown;
    }

    void Release() override {
        cover_.reset();
        window_ = nullptr;
    }

private:
    HWND window_;
    Compositor compositor_;
    PixelBuffer frame_;  // before the popup that paints it
    std::unique_ptr<CoveringPopup> cover_;
};

}  // namespace

std::unique_ptr<Backend> MakeGdiBackend(HWND window) { return std::make_unique<GdiBackend>(window); }

std::unique_ptr<Renderer> MakeWindowRenderer(HWND window, bool gdiOnly, std::shared_ptr<EarlyDevice> early) {
    BackendMakers makers;
    makers.direct3D = [window, early = std::move(early)] { return MakeDirect3DBackend(window, early); };
    makers.gdi = [window] { return MakeGdiBackend(window); };
    return std::make_unique<Renderer>(std::move(makers), gdiOnly);
}

}  // namespace render
