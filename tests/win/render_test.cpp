// Both backends of the renderer under Wine, each drawing held scenes into a window
// of its own: the back buffer read back and the screen against the formulas of the
// fade's blend and of a zoomed picture; GDI and Direct3D against each other; the
// fallback to GDI when no device can be made and when the device is lost; pictures
// uploaded from other threads, also while the renderer is released.
#include "render/Compositor.h"
#include "render/Direct3D.h"
#include "render/Gdi.h"
#include "render/Picture.h"
#include "render/Renderer.h"
#include "tests/win/ScreenShot.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <thread>

using namespace render;

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr uint32_t kBackground = 0x305070;

// Runs the window's messages until the condition holds or a generous deadline passes.
bool WaitFor(const std::function<bool()>& condition, int seconds = 15) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        MSG message;
        for (int n = 0; n < 100 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++n) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// A plain top-level window at the screen's top left, destroyed with the object; it
// counts the mouse movements it is given.
class TestWindow {
public:
    TestWindow() {
        static const ATOM atom = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept -> LRESULT {
                if (message == WM_MOUSEMOVE)
                    if (auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA)))
                        self->lastMouse = lParam;
                return DefWindowProcW(window, message, wParam, lParam);
            };
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"TolvexRenderTest";
            return RegisterClassW(&windowClass);
        }();
        handle_ = CreateWindowExW(WS_EX_TOPMOST, reinterpret_cast<LPCWSTR>(static_cast<uintptr_t>(atom)), L"render",
                                  WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
        SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        WaitFor([&] { return IsWindowVisible(handle_) != FALSE; });
    }
    ~TestWindow() {
        if (handle_) DestroyWindow(handle_);
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;
    HWND Handle() const { return handle_; }
    LPARAM lastMouse = -1;

private:
    HWND handle_ = nullptr;
};

// The window's pixels on the screen.
PixelBuffer ScreenOf(HWND window) {
    RECT area{};
    GetWindowRect(window, &area);
    const int width = area.right - area.left, height = area.bottom - area.top;
    PixelBuffer pixels(width, height);
    const std::vector<uint32_t> screen = screenshot::pixels(area);
    if (!screen.empty())
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels.Row(y)[x] = screen[static_cast<size_t>(y) * width + x];
    return pixels;
}

uint32_t PatternPixel(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u ^ seed * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h & 0xFFFFFF;
}

std::shared_ptr<Picture> PatternPicture(int width, int height, uint32_t seed) {
    PixelBuffer pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels.Row(y)[x] = PatternPixel(x, y, seed);
    return Picture::FromPixels(pixels);
}

// A smooth picture (a ramp in each channel), on which every good resampling agrees.
std::shared_ptr<Picture> RampPicture(int width, int height) {
    PixelBuffer pixels(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.Row(y)[x] = static_cast<uint32_t>(20 + 200 * x / (width - 1)) << 16 |
                               static_cast<uint32_t>(30 + 180 * y / (height - 1)) << 8 | 90u;
    return Picture::FromPixels(pixels);
}

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

uint32_t Mixed(uint32_t outgoing, uint32_t shown, int weight) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8)
        result |=
            static_cast<uint32_t>((Channel(outgoing, shift) * (256 - weight) + Channel(shown, shift) * weight) >> 8)
            << shift;
    return result;
}

int Difference(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8)
        largest = std::max(largest, std::abs(Channel(a, shift) - Channel(b, shift)));
    return largest;
}

bool Inside(int x, int y, const TRect& r) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

const TRect kOutgoingPlace = Rect(10, 30, 130, 70), kShownPlace = Rect(50, 8, 90, 112);

// A fade between two pictures of different sizes, both at their natural size.
Scene FadeScene(int weight) {
    Scene scene;
    scene.area = Rect(0, 0, kWidth, kHeight);
    scene.background = kBackground;
    scene.layers = {WholePicture(PatternPicture(40, 104, 2), kShownPlace)};
    scene.outgoing = {WholePicture(PatternPicture(120, 40, 1), kOutgoingPlace)};
    scene.weight = weight;
    return scene;
}

// The fade's frame by the formula: the pixels that differ from it by more than `tolerance`.
int WrongFadePixels(const PixelBuffer& frame, int weight, int tolerance) {
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint32_t from = Inside(x, y, kOutgoingPlace)
                                      ? PatternPixel(x - kOutgoingPlace.Left, y - kOutgoingPlace.Top, 1)
                                      : kBackground;
            const uint32_t to =
                Inside(x, y, kShownPlace) ? PatternPixel(x - kShownPlace.Left, y - kShownPlace.Top, 2) : kBackground;
            wrong += Difference(frame.Pixel(x, y), Mixed(from, to, weight)) > tolerance;
        }
    return wrong;
}

// A ramp drawn at 2.5 times its size from a fraction of a pixel on, inside a clip.
Scene ZoomScene() {
    Scene scene;
    scene.area = Rect(0, 0, kWidth, kHeight);
    scene.background = kBackground;
    Layer layer;
    layer.picture = RampPicture(64, 48);
    layer.source = {8.5f, 6, 56.5f, 42};
    layer.destination = {20.25f, 10, 20.25f + 48 * 2.5f, 10 + 36 * 2.5f};
    layer.clip = Rect(24, 12, 136, 96);
    scene.layers = {layer};
    return scene;
}

// The zoomed ramp by the formula of bilinear sampling between pixel centres.
int WrongZoomPixels(const PixelBuffer& frame, int tolerance) {
    const Scene scene = ZoomScene();
    const Layer& layer = scene.layers[0];
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint32_t expected = kBackground;
            if (Inside(x, y, layer.clip)) {
                const double u =
                    std::clamp(layer.source.Left + (x + 0.5 - layer.destination.Left) / 2.5 - 0.5, 0.0, 63.0);
                const double v =
                    std::clamp(layer.source.Top + (y + 0.5 - layer.destination.Top) / 2.5 - 0.5, 0.0, 47.0);
                // The ramp's own values are whole numbers per pixel: interpolate those.
                const auto red = [](int column) { return 20 + 200 * column / 63; };
                const auto green = [](int row) { return 30 + 180 * row / 47; };
                const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
                const double r = red(u0) + (red(std::min(u0 + 1, 63)) - red(u0)) * (u - u0);
                const double g = green(v0) + (green(std::min(v0 + 1, 47)) - green(v0)) * (v - v0);
                expected =
                    static_cast<uint32_t>(std::lround(r)) << 16 | static_cast<uint32_t>(std::lround(g)) << 8 | 90u;
            }
            wrong += Difference(frame.Pixel(x, y), expected) > tolerance;
        }
    return wrong;
}

std::unique_ptr<Renderer> Direct3DRenderer(HWND window) {
    auto renderer = MakeWindowRenderer(window, false);
    EXPECT_EQ(renderer->Kind(), BackendKind::Direct3D) << "no Direct3D device here";
    return renderer;
}

// Every hook back to the device's own behaviour, also when a test fails.
struct HooksReset {
    ~HooksReset() {
        Direct3DHooks().failedCreations = 0;
        Direct3DHooks().adapterVendor = 0;
        Direct3DHooks().removedPresents = 0;
        Direct3DHooks().holdUploads = false;
        Direct3DHooks().failedFlipSwapChains = 0;
    }
};

}  // namespace

TEST(RenderDirect3D, TheFadeIsBlendedInTheShaderExactlyAsTheProcessorBlendsIt) {
    TestWindow window;
    auto renderer = Direct3DRenderer(window.Handle());
    for (int weight : {0, 1, 77, 128, 200, 255, 256}) {
        SCOPED_TRACE(weight);
        PixelBuffer frame;
        ASSERT_TRUE(renderer->Draw({FadeScene(weight)}, &frame));
        ASSERT_EQ(frame.Width(), kWidth);
        EXPECT_EQ(WrongFadePixels(frame, weight, 0), 0);
    }
    renderer->Release();
}

TEST(RenderDirect3D, AZoomedPictureIsSampledBetweenPixelCentresInsideItsClip) {
    TestWindow window;
    auto renderer = Direct3DRenderer(window.Handle());
    PixelBuffer frame;
    ASSERT_TRUE(renderer->Draw({ZoomScene()}, &frame));
    EXPECT_EQ(WrongZoomPixels(frame, 1), 0);
    renderer->Release();
}

// Columns of one pixel, black and white, drawn at a seventh of their width: each
// pixel of a picture reduced so samples the levels of its mipmaps, which average
// the stripes to grey; without them every sample would hit one stripe.
TEST(RenderDirect3D, AReducedPictureIsSampledFromItsMipmaps) {
    PixelBuffer stripes(448, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 448; ++x) stripes.Row(y)[x] = x % 2 ? 0xFFFFFFu : 0u;
    Scene scene;
    scene.area = Rect(0, 0, kWidth, kHeight);
    scene.layers = {WholePicture(Picture::FromPixels(stripes), Rect(0, 0, 64, 64 / 7 + 1))};
    scene.layers[0].destination = {0, 0, 64, 64.0f / 7};
    TestWindow window;
    auto renderer = Direct3DRenderer(window.Handle());
    PixelBuffer frame;
    ASSERT_TRUE(renderer->Draw({scene}, &frame));
    int notGrey = 0;
    for (int x = 2; x < 62; ++x) notGrey += Difference(frame.Pixel(x, 4), 0x808080) > 12;
    EXPECT_EQ(notGrey, 0);
    renderer->Release();
}

// What was presented reaches the screen: the window's pixels there are the frame's.
TEST(RenderBackends, TheScreenShowsWhatEachBackendDrew) {
    for (bool gdiOnly : {false, true}) {
        SCOPED_TRACE(gdiOnly ? "GDI" : "Direct3D");
        TestWindow window;
        auto renderer = MakeWindowRenderer(window.Handle(), gdiOnly);
        EXPECT_EQ(renderer->Kind(), gdiOnly ? BackendKind::Gdi : BackendKind::Direct3D);
        const int weight = 96;
        ASSERT_TRUE(renderer->Draw({FadeScene(weight)}));
        EXPECT_TRUE(WaitFor([&] { return WrongFadePixels(ScreenOf(window.Handle()), weight, 0) == 0; }))
            << WrongFadePixels(ScreenOf(window.Handle()), weight, 0) << " pixels differ on the screen";
        ASSERT_TRUE(renderer->Draw({ZoomScene()}));
        EXPECT_TRUE(WaitFor([&] { return WrongZoomPixels(ScreenOf(window.Handle()), 1) == 0; }))
            << WrongZoomPixels(ScreenOf(window.Handle()), 1) << " pixels differ on the screen";
        renderer->Release();
    }
}

// The same scenes drawn by both: a fade, a zoomed and a reduced smooth picture, a
// translucent picture, two monitors' areas.
TEST(RenderBackends, GdiAndDirect3DDrawTheSamePixelsWithinALevel) {
    std::vector<std::vector<Scene>> cases;
    cases.push_back({FadeScene(140)});
    cases.push_back({ZoomScene()});
    {
        Scene reduced;
        reduced.area = Rect(0, 0, kWidth, kHeight);
        reduced.background = 0x000000;
        reduced.layers = {WholePicture(RampPicture(512, 384), Rect(16, 12, 144, 108))};
        cases.push_back({reduced});
    }
    {
        PixelBuffer::Storage pixels(32 * 32, 0x80402060u);
        Scene translucent;
        translucent.area = Rect(0, 0, 80, kHeight);
        translucent.background = 0xC0C0C0;
        translucent.layers = {
            WholePicture(RampPicture(80, 120), Rect(0, 0, 80, 120)),
            WholePicture(Picture::FromPremultiplied(32, 32, std::move(pixels)), Rect(20, 20, 52, 52))};
        Scene other = ZoomScene();
        other.area = Rect(80, 0, kWidth, kHeight);
        other.background = 0x102030;
        cases.push_back({translucent, other});
    }
    TestWindow direct3DWindow;
    auto direct3D = Direct3DRenderer(direct3DWindow.Handle());
    TestWindow gdiWindow;
    auto gdi = MakeWindowRenderer(gdiWindow.Handle(), true);
    for (size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE(n);
        PixelBuffer byCard, byProcessor;
        ASSERT_TRUE(direct3D->Draw(cases[n], &byCard));
        ASSERT_TRUE(gdi->Draw(cases[n], &byProcessor));
        int apart = 0, worst = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int difference = Difference(byCard.Pixel(x, y), byProcessor.Pixel(x, y));
                apart += difference > 1;
                worst = std::max(worst, difference);
            }
        EXPECT_EQ(apart, 0) << "largest difference " << worst;
    }
    direct3D->Release();
    gdi->Release();
}

TEST(RenderFallback, GdiDrawsWhereNoHardwareDeviceCanBeHad) {
    HooksReset reset;
    struct Case {
        const char* name;
        int failedCreations;
        uint32_t vendor;
    };
    const Case cases[] = {{"creation fails", 1, 0}, {"software adapter", 0, kSoftwareAdapterVendor}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Direct3DHooks().failedCreations = c.failedCreations;
        Direct3DHooks().adapterVendor = c.vendor;
        TestWindow window;
        auto renderer = MakeWindowRenderer(window.Handle(), false);
        EXPECT_EQ(renderer->Kind(), BackendKind::Gdi);
        PixelBuffer frame;
        ASSERT_TRUE(renderer->Draw({FadeScene(50)}, &frame));
        EXPECT_EQ(WrongFadePixels(frame, 50, 0), 0);
        renderer->Release();
        Direct3DHooks().adapterVendor = 0;
    }
}

// Present reports a removed device: a device made anew draws the same frame with its
// pictures uploaded again; when that one is lost at once too, or none can be made,
// GDI does. The frame is shown either way.
TEST(RenderFallback, ALostDeviceIsMadeAgainOrGdiTakesOverWithoutLosingAPicture) {
    HooksReset reset;
    struct Case {
        const char* name;
        int removedPresents;
        int failedCreations;
        BackendKind after;
    };
    const Case cases[] = {{"made again", 1, 0, BackendKind::Direct3D},
                          {"lost again", 2, 0, BackendKind::Gdi},
                          {"cannot be made", 1, 1, BackendKind::Gdi}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestWindow window;
        auto renderer = Direct3DRenderer(window.Handle());
        const Scene scene = FadeScene(180);
        for (const Layer& layer : scene.layers) renderer->Upload(*layer.picture);
        for (const Layer& layer : scene.outgoing) renderer->Upload(*layer.picture);
        ASSERT_TRUE(renderer->Draw({FadeScene(100)}));
        Direct3DHooks().removedPresents = c.removedPresents;
        Direct3DHooks().failedCreations = c.failedCreations;
        PixelBuffer frame;
        EXPECT_TRUE(renderer->Draw({scene}, &frame));
        EXPECT_EQ(renderer->Kind(), c.after);
        EXPECT_EQ(WrongFadePixels(frame, 180, 0), 0);
        EXPECT_TRUE(WaitFor([&] { return WrongFadePixels(ScreenOf(window.Handle()), 180, 0) == 0; }));
        // Whatever covers the window's pixels hands the mouse on to it, at its own
        // client position.
        HWND under = WindowFromPoint(POINT{37, 21});
        SendMessageW(under, WM_MOUSEMOVE, 0, MAKELPARAM(37, 21));
        EXPECT_EQ(window.lastMouse, MAKELPARAM(37, 21));
        renderer->Release();
        Direct3DHooks().failedCreations = 0;
    }
}

// A picture uploaded between two frames on another thread, and drawn there once to
// have the driver ready it: nothing is shown by it, and the next frame, which draws
// it, has every pixel of its own state.
TEST(RenderDirect3D, APictureUploadedBetweenFramesShowsNothingAndTheNextFrameDrawsIt) {
    TestWindow window;
    auto renderer = Direct3DRenderer(window.Handle());
    ASSERT_TRUE(renderer->Draw({FadeScene(90)}));
    const Scene zoom = ZoomScene();
    std::thread upload([&] { renderer->Upload(*zoom.layers[0].picture); });
    upload.join();
    ASSERT_TRUE(WaitFor([&] { return WrongFadePixels(ScreenOf(window.Handle()), 90, 0) == 0; }));
    PixelBuffer frame;
    ASSERT_TRUE(renderer->Draw({zoom}, &frame));
    EXPECT_EQ(WrongZoomPixels(frame, 1), 0);
    renderer->Release();
}

// Where no flip-model swap chain can be made (before Windows 10), the blt model
// draws the same pixels; GDI taking over from it draws into the window itself.
TEST(RenderFallback, TheBltModelDrawsWhereNoFlipModelSwapChainCanBeMade) {
    HooksReset reset;
    Direct3DHooks().failedFlipSwapChains = 1;
    TestWindow window;
    auto renderer = Direct3DRenderer(window.Handle());
    EXPECT_EQ(Direct3DHooks().failedFlipSwapChains, 0) << "no flip-model swap chain was asked for";
    PixelBuffer frame;
    ASSERT_TRUE(renderer->Draw({FadeScene(60)}, &frame));
    EXPECT_EQ(WrongFadePixels(frame, 60, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return WrongFadePixels(ScreenOf(window.Handle()), 60, 0) == 0; }));
    Direct3DHooks().removedPresents = 2;
    ASSERT_TRUE(renderer->Draw({FadeScene(61)}));
    EXPECT_EQ(renderer->Kind(), BackendKind::Gdi);
    EXPECT_TRUE(WaitFor([&] { return WrongFadePixels(ScreenOf(window.Handle()), 61, 0) == 0; }));
    EXPECT_EQ(WindowFromPoint(POINT{37, 21}), window.Handle()) << "a popup over a window GDI reaches";
    renderer->Release();
}

// Pictures uploaded on other threads while the window's thread draws; then the
// renderer released and the window destroyed while they go on uploading: the
// release does not wait for them and nothing crashes.
TEST(RenderDirect3D, PicturesUploadOnOtherThreadsAlsoWhileTheRendererIsReleased) {
    auto window = std::make_unique<TestWindow>();
    auto renderer = Direct3DRenderer(window->Handle());
    std::atomic<bool> stop{false};
    std::atomic<int> uploads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            while (!stop) {
                const auto picture = PatternPicture(700, 500, static_cast<uint32_t>(t));
                renderer->Upload(*picture);
                ++uploads;
            }
        });
    int drawn = 0;
    for (int frame = 0; frame < 20; ++frame) {
        PixelBuffer pixels;
        if (renderer->Draw({FadeScene(frame * 12)}, &pixels) && WrongFadePixels(pixels, frame * 12, 0) == 0) ++drawn;
    }
    EXPECT_EQ(drawn, 20);
    ASSERT_TRUE(WaitFor([&] { return uploads >= 4; }));
    const int before = uploads;
    const auto started = std::chrono::steady_clock::now();
    renderer->Release();
    window.reset();
    const auto released = std::chrono::steady_clock::now() - started;
    // The threads go on uploading to nothing.
    EXPECT_TRUE(WaitFor([&] { return uploads >= before + 4; }));
    stop = true;
    for (std::thread& thread : threads) thread.join();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(released).count(), 2000);
}

// An upload that has the device when the renderer is released, as on a slow driver:
// the release and the window's end do not wait for it, and it lets go of what it
// made once it goes on.
TEST(RenderDirect3D, TheReleaseDoesNotWaitForAnUploadUnderWay) {
    HooksReset reset;
    auto window = std::make_unique<TestWindow>();
    auto renderer = Direct3DRenderer(window->Handle());
    const auto picture = PatternPicture(300, 200, 9);
    Direct3DHooks().holdUploads = true;
    std::thread upload([&] { renderer->Upload(*picture); });
    ASSERT_TRUE(WaitFor([] { return Direct3DHooks().heldUploads == 1; }));
    // Should the release wait, the upload is let go after a while and the wait shows.
    std::atomic<bool> released{false}, waited{false};
    std::thread watchdog([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!released && std::chrono::steady_clock::now() < deadline) Sleep(5);
        waited = !released;
        Direct3DHooks().holdUploads = false;
        Direct3DHooks().failedFlipSwapChains = 0;
    });
    renderer->Release();
    window.reset();
    released = true;
    watchdog.join();
    upload.join();
    EXPECT_FALSE(waited) << "the release waited for the upload";
    EXPECT_EQ(Direct3DHooks().heldUploads, 0);
}
