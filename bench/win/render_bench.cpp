// The renderer's cost per frame on this screen (make bench runs it at 1920x1080 and
// 3840x2160): a cross-fade of two photograph-like pictures of the screen's size, and
// a slow zoom and pan of one, drawn frame after frame by each backend into a
// full-screen window, each frame waited for until the graphics card has drawn it
// (sleeping): otherwise the driver's queue fills, and its wait for room spins on
// the drawing thread, under Wine's software rendering at every frame. Printed per frame: the processor time of the
// drawing thread alone (Tolvex's own, without the driver's threads), of the whole
// process, the frames a second and the longest gap; and the time to upload one
// picture on another thread.
#include "render/Direct3D.h"
#include "render/FramePacer.h"
#include "render/Gdi.h"
#include "render/Picture.h"
#include "render/Renderer.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

using namespace render;

namespace {

double Milliseconds(const FILETIME& time) {
    return static_cast<double>((static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime) / 10000.0;
}

double ThreadProcessorMilliseconds() {
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    return Milliseconds(kernel) + Milliseconds(user);
}

double ProcessProcessorMilliseconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    return Milliseconds(kernel) + Milliseconds(user);
}

double Now() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / frequency;
}

// Smooth colour with noise over it, as a photograph's pixels are.
std::shared_ptr<Picture> PhotoLike(int width, int height, unsigned seed) {
    PixelBuffer pixels(width, height);
    std::minstd_rand random(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t noise = random() % 24;
            const uint32_t red = (x * 200 / width + noise) & 0xFF, green = (y * 180 / height + noise) & 0xFF,
                           blue = ((x + y) * 100 / (width + height) + seed * 40 + noise) & 0xFF;
            pixels.Row(y)[x] = red << 16 | green << 8 | blue;
        }
    return Picture::FromPixels(pixels);
}

void Pump() {
    MSG message;
    for (int n = 0; n < 100 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE); ++n) DispatchMessageW(&message);
}

struct Figures {
    double ownMs = 0, processMs = 0, framesPerSecond = 0, longestGapMs = 0;
    int shown = 0;
};

template <typename MakeScene>
Figures Run(Renderer& renderer, int frames, MakeScene makeScene) {
    Figures figures;
    renderer.Draw({makeScene(0)});  // the textures made before the timing
    Pump();
    const double processStart = ProcessProcessorMilliseconds();
    const double start = Now();
    double last = start;
    for (int frame = 1; frame <= frames; ++frame) {
        const double ownBefore = ThreadProcessorMilliseconds();
        figures.shown += renderer.Draw({makeScene(frame)});
        figures.ownMs += ThreadProcessorMilliseconds() - ownBefore;
        renderer.WaitUntilDrawn();
        const double now = Now();
        figures.longestGapMs = std::max(figures.longestGapMs, now - last);
        last = now;
        Pump();
    }
    const double wall = Now() - start;
    figures.ownMs /= frames;
    figures.processMs = (ProcessProcessorMilliseconds() - processStart) / frames;
    figures.framesPerSecond = frames * 1000.0 / wall;
    return figures;
}

// The motion drawn as the slideshow paces it: after each frame, the swap chain's
// waitable object, then a timer for what is left of a 60 Hz refresh where the object
// did not wait.
template <typename MakeScene>
void RunPaced(Renderer& renderer, int frames, MakeScene makeScene) {
    FramePacer pacer(16667);
    renderer.Draw({makeScene(0)});
    const double start = Now();
    double last = start, longest = 0;
    int timed = 0;
    for (int frame = 1; frame <= frames; ++frame) {
        renderer.Draw({makeScene(frame)});
        const double presented = Now();
        if (HANDLE waitable = renderer.FrameWaitable()) WaitForSingleObject(waitable, 100);
        const double signalled = Now();
        const int64_t delay =
            pacer.DelayAfter(static_cast<int64_t>(presented * 1000), static_cast<int64_t>(signalled * 1000));
        if (delay > 0) {
            ++timed;
            const double until = signalled + static_cast<double>(delay) / 1000.0;
            while (Now() < until)
                MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::max(1.0, until - Now())),
                                          QS_ALLINPUT);
        }
        Pump();
        longest = std::max(longest, Now() - last);
        last = Now();
    }
    std::printf(
        "paced motion: %.1f frames a second, longest gap %.1f ms, %d of %d frames timed by the timer (%s)\n",
        frames * 1000.0 / (Now() - start), longest, timed, frames,
        pacer.PacedByDisplay() ? "the waitable object waits for the display" : "the waitable object does not wait");
}

}  // namespace

int main() {
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TolvexRenderBench";
    RegisterClassW(&windowClass);
    const auto outgoing = PhotoLike(width, height, 1), shown = PhotoLike(width, height, 2);
    const TRect screen = Rect(0, 0, width, height);
    constexpr int kFrames = 240;
    const auto fade = [&](int frame) {
        Scene scene;
        scene.area = screen;
        scene.layers = {WholePicture(shown, screen)};
        scene.outgoing = {WholePicture(outgoing, screen)};
        scene.weight = std::min(frame * kFullWeight / kFrames, kFullWeight - 1);
        return scene;
    };
    // From 1.0 to 1.15 of the placed size, panning right and down, inside the screen.
    const auto motion = [&](int frame) {
        const float zoom = 1.0f + 0.15f * static_cast<float>(frame) / kFrames;
        const float extraWidth = width * (zoom - 1), extraHeight = height * (zoom - 1);
        Scene scene;
        scene.area = screen;
        Layer layer = WholePicture(shown, screen);
        layer.destination = {-extraWidth * 0.7f, -extraHeight * 0.4f, width * zoom - extraWidth * 0.7f,
                             height * zoom - extraHeight * 0.4f};
        scene.layers = {layer};
        return scene;
    };
    std::printf("renderer on %dx%d, %d frames each, each waited for until drawn\n", width, height, kFrames);
    std::printf("%-9s %-7s %14s %16s %8s %15s\n", "backend", "scene", "own ms/frame", "process ms/frame", "fps",
                "longest gap ms");
    for (bool gdiOnly : {false, true}) {
        HWND window = CreateWindowExW(WS_EX_TOPMOST, L"TolvexRenderBench", L"render bench", WS_POPUP | WS_VISIBLE, 0, 0,
                                      width, height, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        Pump();
        auto renderer = MakeWindowRenderer(window, gdiOnly);
        const char* name = renderer->Kind() == BackendKind::Direct3D ? "Direct3D" : "GDI";
        if (renderer->Kind() == BackendKind::Direct3D) {
            // One picture uploaded on another thread, as the reading thread does.
            const auto fresh = PhotoLike(width, height, 3);
            double wall = 0, own = 0;
            std::thread reader([&] {
                const double start = Now(), ownStart = ThreadProcessorMilliseconds();
                renderer->Upload(*fresh);
                wall = Now() - start;
                own = ThreadProcessorMilliseconds() - ownStart;
            });
            reader.join();
            std::printf("upload of one %dx%d picture with its mipmaps on another thread: %.1f ms (%.1f ms processor)\n",
                        width, height, wall, own);
            // A tick: the first frame of a picture uploaded (and made ready to draw)
            // on the reading thread, cut in, as the window's thread draws it, over
            // the picture shown before. The upload is over before the tick, as it is
            // long before it in a slideshow.
            Scene before;
            before.area = screen;
            before.layers = {WholePicture(fresh, screen)};
            renderer->Draw({before});
            for (int round = 0; round < 3; ++round) {
                const auto next = PhotoLike(width, height, 4 + round);
                std::thread upload([&] { renderer->Upload(*next); });
                upload.join();
                renderer->WaitUntilDrawn();
                Sleep(200);
                Scene tick;
                tick.area = screen;
                tick.layers = {WholePicture(next, screen)};
                const double ownBefore = ThreadProcessorMilliseconds(), tickStart = Now();
                renderer->Draw({tick});
                const double tickWall = Now() - tickStart, tickOwn = ThreadProcessorMilliseconds() - ownBefore;
                renderer->WaitUntilDrawn();
                std::printf(
                    "a tick's first frame of a picture uploaded on another thread, on the window's thread: "
                    "%.2f ms (%.1f ms processor)\n",
                    tickWall, tickOwn);
            }
        }
        for (int which = 0; which < 2; ++which) {
            const Figures figures = which == 0 ? Run(*renderer, kFrames, fade) : Run(*renderer, kFrames, motion);
            std::printf("%-9s %-7s %14.2f %16.2f %8.1f %15.1f%s\n", name, which == 0 ? "fade" : "motion", figures.ownMs,
                        figures.processMs, figures.framesPerSecond, figures.longestGapMs,
                        figures.shown == kFrames ? "" : " (frames missing)");
        }
        if (renderer->Kind() == BackendKind::Direct3D) RunPaced(*renderer, kFrames, motion);
        renderer->Release();
        DestroyWindow(window);
        Pump();
    }
    return 0;
}
