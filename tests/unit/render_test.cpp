// The renderer's portable parts: scenes drawn with the processor (the blend of a
// fade, a translucent picture, a zoomed picture, clips and fractions), the choice of
// backend and its fallbacks (fake backends), and the pacing of frames.
#include "picture/Surface.h"
#include "render/Compositor.h"
#include "render/EarlyDevice.h"
#include "render/FramePacer.h"
#include "render/Picture.h"
#include "render/Renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace render;

namespace {

// A pixel unlike its neighbours, so that a picture drawn one pixel off shows.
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

uint8_t Channel(uint32_t pixel, int shift) { return static_cast<uint8_t>((pixel >> shift) & 0xFF); }

// The fade's blend of one pixel, written out byte by byte.
uint32_t Mixed(uint32_t outgoing, uint32_t shown, int weight) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((Channel(outgoing, shift) * static_cast<uint32_t>(256 - weight) +
                    Channel(shown, shift) * static_cast<uint32_t>(weight)) >>
                   8)
                  << shift;
    return result;
}

bool Inside(int x, int y, const TRect& r) { return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom; }

int LargestDifference(uint32_t a, uint32_t b) {
    int largest = 0;
    for (int shift = 0; shift < 24; shift += 8)
        largest = std::max(largest, std::abs(Channel(a, shift) - Channel(b, shift)));
    return largest;
}

constexpr uint32_t kBackground = 0x203040;

}  // namespace

// The outgoing picture is wider than the shown one and the shown one taller: every
// part of the area (both, either, neither) mixes the two frames by the weight, the
// outgoing picture fading into the background where the new one does not reach.
TEST(RenderCompositor, FadeMixesTheTwoFramesByteByByteAsTheCrossFadeDoes) {
    const auto outgoing = PatternPicture(40, 10, 1), shown = PatternPicture(10, 30, 2);
    const TRect outgoingPlace = Rect(5, 10, 45, 20), shownPlace = Rect(20, 2, 30, 32);
    for (int weight : {0, 1, 37, 128, 255, 256}) {
        SCOPED_TRACE(weight);
        Scene scene;
        scene.area = Rect(0, 0, 50, 36);
        scene.background = kBackground;
        scene.layers = {WholePicture(shown, shownPlace)};
        scene.outgoing = {WholePicture(outgoing, outgoingPlace)};
        scene.weight = weight;
        PixelBuffer target(50, 36, 0xFFFFFF);
        Compositor compositor;
        compositor.Draw(scene, target);
        int wrong = 0;
        for (int y = 0; y < 36; ++y)
            for (int x = 0; x < 50; ++x) {
                const uint32_t from = Inside(x, y, outgoingPlace)
                                          ? PatternPixel(x - outgoingPlace.Left, y - outgoingPlace.Top, 1)
                                          : kBackground;
                const uint32_t to =
                    Inside(x, y, shownPlace) ? PatternPixel(x - shownPlace.Left, y - shownPlace.Top, 2) : kBackground;
                wrong += target.Pixel(x, y) != Mixed(from, to, weight);
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(RenderCompositor, TheFullWeightIsTheShownFrameExactlyAndTheOutgoingLayersAreNotDrawn) {
    const auto shown = PatternPicture(12, 12, 3);
    Scene alone;
    alone.area = Rect(0, 0, 20, 20);
    alone.background = kBackground;
    alone.layers = {WholePicture(shown, Rect(4, 4, 16, 16))};
    Scene faded = alone;
    faded.outgoing = {WholePicture(PatternPicture(20, 20, 4), Rect(0, 0, 20, 20))};
    faded.weight = kFullWeight;
    PixelBuffer a(20, 20), b(20, 20);
    Compositor compositor;
    compositor.Draw(alone, a);
    compositor.Draw(faded, b);
    EXPECT_EQ(a.Pixels(), b.Pixels());
    EXPECT_EQ(b.Pixel(4, 4), PatternPixel(0, 0, 3));
    EXPECT_EQ(b.Pixel(0, 0), kBackground);
    EXPECT_TRUE(alone == faded);
}

// Premultiplied pixels over the background: colour + background * (255 - alpha) / 255.
TEST(RenderCompositor, TranslucentPixelsShowTheBackgroundByWhatTheirAlphaLeaves) {
    struct Case {
        uint32_t pixel;  // premultiplied
        uint32_t background;
    };
    const Case cases[] = {
        {0x80402010, 0xFFFFFF}, {0x00000000, 0x123456}, {0xFF102030, 0xFFFFFF}, {0x40404040, 0x808080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        PixelBuffer::Storage pixels(4 * 4, c.pixel);
        auto picture = Picture::FromPremultiplied(4, 4, std::move(pixels));
        ASSERT_TRUE(picture);
        Scene scene;
        scene.area = Rect(0, 0, 4, 4);
        scene.background = c.background;
        scene.layers = {WholePicture(picture, Rect(0, 0, 4, 4))};
        PixelBuffer target(4, 4);
        Compositor().Draw(scene, target);
        const uint32_t alpha = c.pixel >> 24;
        uint32_t expected = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const double value = Channel(c.pixel, shift) + Channel(c.background, shift) * (255.0 - alpha) / 255.0;
            expected |= static_cast<uint32_t>(std::lround(std::min(value, 255.0))) << shift;
        }
        EXPECT_EQ(target.Pixel(2, 1), expected);
    }
}

// A picture drawn at three times its size interpolates between pixel centres: a
// ramp across stays a ramp, its value at each output pixel that of the point it
// samples, and the pixels beyond the last centre keep the last value.
TEST(RenderCompositor, AZoomedPictureSamplesBetweenPixelCentres) {
    PixelBuffer ramp(8, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) ramp.Row(y)[x] = static_cast<uint32_t>(30 * x) * 0x010101u;
    const auto picture = Picture::FromPixels(ramp);
    struct Case {
        RectF source;
        float scale;
    };
    const Case cases[] = {{{0, 0, 8, 2}, 3.0f}, {{2, 0, 6, 2}, 5.0f}, {{1.5f, 0, 5.5f, 2}, 4.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        Layer layer;
        layer.picture = picture;
        layer.source = c.source;
        layer.destination = {0, 0, c.source.Width() * c.scale, c.source.Height() * c.scale};
        layer.clip = Rect(0, 0, 100, 100);
        Scene scene;
        scene.area = Rect(0, 0, 100, 100);
        scene.layers = {layer};
        PixelBuffer target(100, 100);
        Compositor().Draw(scene, target);
        const int width = static_cast<int>(layer.destination.Width());
        int worst = 0;
        for (int x = 0; x < width; ++x) {
            const double at = std::clamp(c.source.Left + (x + 0.5) / c.scale - 0.5, 0.0, 7.0);
            const uint32_t level = static_cast<uint32_t>(std::lround(30 * at));
            worst = std::max(worst, LargestDifference(target.Pixel(x, 3), level * 0x010101u));
        }
        EXPECT_LE(worst, 1);
        EXPECT_EQ(target.Pixel(width, 3), 0u) << "drawn past its destination";
    }
}

// A picture moving inside its placed rectangle: nothing of it outside the clip, the
// area's background there; a fraction of a pixel covers the pixels whose centres
// it covers, as a graphics card fills.
TEST(RenderCompositor, LayersStayInsideTheirClipAndCoverThePixelsWhoseCentresTheyCover) {
    struct Case {
        RectF destination;
        TRect clip;
        TRect drawn;
    };
    const Case cases[] = {
        {{0, 0, 30, 30}, Rect(5, 6, 25, 20), Rect(5, 6, 25, 20)},
        {{2.4f, 3.5f, 12.6f, 13.49f}, Rect(0, 0, 40, 40), Rect(2, 3, 13, 13)},
        {{-10, -10, 10, 10}, Rect(-5, -5, 40, 40), Rect(0, 0, 10, 10)},
        {{10, 10, 10.4f, 20}, Rect(0, 0, 40, 40), Rect(10, 10, 10, 10)},
    };
    const auto picture = PatternPicture(16, 16, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination.Left);
        Layer layer;
        layer.picture = picture;
        layer.source = {0, 0, 16, 16};
        layer.destination = c.destination;
        layer.clip = c.clip;
        Scene scene;
        scene.area = Rect(0, 0, 40, 40);
        scene.background = kBackground;
        scene.layers = {layer};
        const TRect drawn = DrawnArea(layer, scene.area);
        EXPECT_TRUE(drawn.Width() <= 0 ? c.drawn.Width() <= 0 : drawn == c.drawn)
            << drawn.Left << "," << drawn.Top << "," << drawn.Right << "," << drawn.Bottom;
        PixelBuffer target(40, 40, 0xFFFFFF);
        Compositor().Draw(scene, target);
        int outside = 0;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                if (!Inside(x, y, c.drawn)) outside += target.Pixel(x, y) != kBackground;
        EXPECT_EQ(outside, 0);
    }
}

// A part of the picture at its natural size: its pixels from the source's corner.
TEST(RenderCompositor, TheSourcePartLandsPixelForPixelAtItsDestination) {
    const auto picture = PatternPicture(30, 20, 6);
    Layer layer;
    layer.picture = picture;
    layer.source = {7, 4, 17, 14};
    layer.destination = {3, 5, 13, 15};
    layer.clip = Rect(0, 0, 20, 20);
    Scene scene;
    scene.area = Rect(0, 0, 20, 20);
    scene.layers = {layer};
    PixelBuffer target(20, 20);
    Compositor().Draw(scene, target);
    int wrong = 0;
    for (int y = 5; y < 15; ++y)
        for (int x = 3; x < 13; ++x) wrong += target.Pixel(x, y) != PatternPixel(x - 3 + 7, y - 5 + 4, 6);
    EXPECT_EQ(wrong, 0);
}

// Two monitors' scenes in one window: each draws its own area only.
TEST(RenderCompositor, EachSceneDrawsOnlyItsOwnArea) {
    Scene left, right;
    left.area = Rect(0, 0, 10, 8);
    left.background = 0x111111;
    left.layers = {WholePicture(PatternPicture(30, 30, 7), Rect(-5, -5, 25, 25))};
    right.area = Rect(10, 0, 18, 8);
    right.background = 0x222222;
    PixelBuffer target(20, 8, 0xABCDEF);
    Compositor().Draw({left, right}, target);
    EXPECT_EQ(target.Pixel(9, 3), PatternPixel(14, 8, 7));
    EXPECT_EQ(target.Pixel(10, 3), 0x222222u);
    EXPECT_EQ(target.Pixel(17, 7), 0x222222u);
    EXPECT_EQ(target.Pixel(18, 0), 0xABCDEFu);
}

TEST(RenderPicture, KeepsTheDrawnPartOfASurfaceAndItsOpacity) {
    Surface surface;
    ASSERT_TRUE(surface.Reset(Rect(0, 0, 10, 10), Rect(2, 2, 8, 8)));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) surface.Row(y)[x] = 0x80000000u | static_cast<uint32_t>(y * 6 + x);
    surface.SetDrawn(Rect(3, 4, 7, 8), false, true);
    auto picture = Picture::FromSurface(surface);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 4);
    EXPECT_EQ(picture->Height(), 4);
    EXPECT_FALSE(picture->Opaque());
    EXPECT_EQ(picture->Row(0)[0], 0x80000000u | (2 * 6 + 1));
    EXPECT_EQ(picture->Row(3)[3], 0x80000000u | (5 * 6 + 4));
    surface.SetDrawn(Rect(3, 4, 7, 8), true, true);
    auto opaque = Picture::FromSurface(surface);
    EXPECT_TRUE(opaque->Opaque());
    EXPECT_EQ(opaque->Row(0)[0], 0xFF000000u | (2 * 6 + 1));
    EXPECT_EQ(PatternPicture(3, 3, 1)->Row(1)[1], 0xFF000000u | PatternPixel(1, 1, 1));
}

// What one backend made of a picture is not another's, even at the same address.
TEST(RenderPicture, WhatABackendMadeIsSeenByThatBackendAlone) {
    const auto picture = PatternPicture(2, 2, 1);
    const uint64_t first = Picture::NewOwner(), second = Picture::NewOwner();
    EXPECT_NE(first, second);
    picture->SetUploaded(first, std::make_shared<int>(1));
    EXPECT_TRUE(picture->Uploaded(first));
    EXPECT_FALSE(picture->Uploaded(second));
    picture->DropUploaded(second);
    EXPECT_TRUE(picture->Uploaded(first));
    picture->DropUploaded(first);
    EXPECT_FALSE(picture->Uploaded(first));
}

namespace {

// A backend that counts what it is asked, and can lose its device.
struct Record {
    int made = 0;
    int draws = 0;
    int releases = 0;
    int uploads = 0;
    std::vector<Scene> lastDrawn;
};

class FakeUploader final : public Uploader {
public:
    explicit FakeUploader(std::atomic<int>& count) : count_(count) {}
    void Upload(const Picture&) override { ++count_; }

private:
    std::atomic<int>& count_;
};

class FakeBackend final : public Backend {
public:
    FakeBackend(BackendKind kind, Record& record, int lostAtDraw, std::atomic<int>& uploads)
        : kind_(kind), record_(record), lostAtDraw_(lostAtDraw), uploads_(std::make_shared<FakeUploader>(uploads)) {
        ++record_.made;
    }
    BackendKind Kind() const override { return kind_; }
    std::shared_ptr<Uploader> Uploads() const override { return uploads_; }
    DrawResult Draw(const std::vector<Scene>& scenes, PixelBuffer*) override {
        EXPECT_FALSE(released_) << "drawn after its release";
        if (++draws_ == lostAtDraw_) return DrawResult::Lost;
        ++record_.draws;
        record_.lastDrawn = scenes;
        return DrawResult::Shown;
    }
    void Release() override {
        released_ = true;
        ++record_.releases;
    }

private:
    BackendKind kind_;
    Record& record_;
    int lostAtDraw_;
    int draws_ = 0;
    bool released_ = false;
    std::shared_ptr<FakeUploader> uploads_;
};

struct Makers {
    Record direct3D, gdi;
    std::atomic<int> direct3DUploads{0}, gdiUploads{0};
    // Per device made: null when it cannot be, else the draw at which it is lost (0: never).
    std::vector<int> devices;
    int direct3DTries = 0;

    BackendMakers Get() {
        BackendMakers makers;
        makers.direct3D = [this]() -> std::unique_ptr<Backend> {
            const size_t n = static_cast<size_t>(direct3DTries++);
            if (n >= devices.size() || devices[n] < 0) return nullptr;
            return std::make_unique<FakeBackend>(BackendKind::Direct3D, direct3D, devices[n], direct3DUploads);
        };
        makers.gdi = [this] { return std::make_unique<FakeBackend>(BackendKind::Gdi, gdi, 0, gdiUploads); };
        return makers;
    }
};

Scene SceneWith(int weight) {
    Scene scene;
    scene.area = Rect(0, 0, 8, 8);
    scene.layers = {WholePicture(PatternPicture(4, 4, 1), Rect(0, 0, 4, 4))};
    scene.outgoing = {WholePicture(PatternPicture(4, 4, 2), Rect(2, 2, 6, 6))};
    scene.weight = weight;
    return scene;
}

constexpr int kNever = 0, kCannot = -1;

}  // namespace

TEST(RenderRenderer, ChoosesDirect3DWhereADeviceCanBeMadeAndGdiOtherwise) {
    struct Case {
        std::vector<int> devices;
        bool gdiOnly;
        BackendKind kind;
    };
    const Case cases[] = {
        {{kNever}, false, BackendKind::Direct3D},
        {{kCannot}, false, BackendKind::Gdi},
        {{}, false, BackendKind::Gdi},
        {{kNever}, true, BackendKind::Gdi},
    };
    for (const Case& c : cases) {
        Makers makers;
        makers.devices = c.devices;
        Renderer renderer(makers.Get(), c.gdiOnly);
        EXPECT_EQ(renderer.Kind(), c.kind);
        EXPECT_TRUE(renderer.Draw({SceneWith(100)}));
        EXPECT_EQ((c.kind == BackendKind::Gdi ? makers.gdi : makers.direct3D).draws, 1);
        EXPECT_EQ(c.gdiOnly ? makers.direct3DTries : 0, 0) << "Direct3D tried for a window that takes none";
    }
}

// A lost device: made again and the same frame drawn at once; lost again at its first
// frame or impossible to make, GDI draws that frame. No frame is skipped.
TEST(RenderRenderer, ALostDeviceIsMadeAgainOrGdiTakesOverWithTheSameFrame) {
    struct Case {
        std::vector<int> devices;  // the first is lost at its second draw
        BackendKind after;
        int direct3DTries;
    };
    const Case cases[] = {
        {{2, kNever}, BackendKind::Direct3D, 2},
        {{2, kCannot}, BackendKind::Gdi, 2},
        {{2, 1}, BackendKind::Gdi, 2},
    };
    for (const Case& c : cases) {
        Makers makers;
        makers.devices = c.devices;
        Renderer renderer(makers.Get(), false);
        ASSERT_TRUE(renderer.Draw({SceneWith(10)}));
        const std::vector<Scene> second = {SceneWith(20)};
        EXPECT_TRUE(renderer.Draw(second));
        EXPECT_EQ(renderer.Kind(), c.after);
        EXPECT_EQ(makers.direct3DTries, c.direct3DTries);
        EXPECT_EQ(makers.direct3D.releases, makers.direct3D.made - (c.after == BackendKind::Direct3D ? 1 : 0));
        const Record& now = c.after == BackendKind::Gdi ? makers.gdi : makers.direct3D;
        EXPECT_TRUE(now.lastDrawn == second);
        // GDI for good: no device is made at later frames.
        EXPECT_TRUE(renderer.Draw({SceneWith(30)}));
        EXPECT_EQ(makers.direct3DTries, c.direct3DTries);
    }
}

TEST(RenderRenderer, NothingIsDrawnWhileTheScenesStayTheSame) {
    Makers makers;
    makers.devices = {kNever};
    Renderer renderer(makers.Get(), false);
    const Scene fading = SceneWith(100);
    EXPECT_TRUE(renderer.Draw({fading}));
    EXPECT_FALSE(renderer.Draw({fading}));
    Scene moved = fading;
    moved.layers[0].destination.Left += 0.25f;
    Scene weighed = fading;
    weighed.weight = 101;
    Scene outgoingMoved = fading;
    outgoingMoved.outgoing[0].clip.Left += 1;
    for (const Scene& changed : {moved, weighed, outgoingMoved}) EXPECT_TRUE(renderer.Draw({changed}));
    // Once the fade is over the outgoing layers no longer count.
    Scene over = fading, overElsewhere = fading;
    over.weight = kFullWeight;
    overElsewhere.weight = kFullWeight;
    overElsewhere.outgoing.clear();
    EXPECT_TRUE(renderer.Draw({over}));
    EXPECT_FALSE(renderer.Draw({overElsewhere}));
    renderer.Invalidate();
    EXPECT_TRUE(renderer.Draw({overElsewhere}));
    EXPECT_TRUE(renderer.Redraw());
    EXPECT_EQ(makers.direct3D.draws, 7);
}

// Uploads from other threads go to the backend of the moment, also while it changes,
// and do nothing once the renderer is released.
TEST(RenderRenderer, UploadsFromOtherThreadsFollowTheBackendAndEndWithTheRelease) {
    Makers makers;
    makers.devices = {2, kCannot};
    auto renderer = std::make_unique<Renderer>(makers.Get(), false);
    const auto picture = PatternPicture(2, 2, 1);
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i)
        threads.emplace_back([&] {
            while (!stop) renderer->Upload(*picture);
        });
    while (makers.direct3DUploads < 100) std::this_thread::yield();
    renderer->Draw({SceneWith(1)});
    renderer->Draw({SceneWith(2)});  // lost: GDI from here on
    EXPECT_EQ(renderer->Kind(), BackendKind::Gdi);
    const int before = makers.gdiUploads;
    while (makers.gdiUploads < before + 100) std::this_thread::yield();
    renderer->Release();
    const int released = makers.direct3DUploads + makers.gdiUploads;
    for (int i = 0; i < 1000; ++i) renderer->Upload(*picture);
    stop = true;
    for (std::thread& thread : threads) thread.join();
    // Those already past the lock at the release may still count; none of these did.
    EXPECT_LE(makers.direct3DUploads + makers.gdiUploads, released + 3);
    EXPECT_EQ(makers.gdi.releases, 1);
    EXPECT_FALSE(renderer->Draw({SceneWith(3)}));
}

TEST(RenderFramePacer, TrustsAWaitableObjectThatWaitsAndTimesFramesWhereItDoesNot) {
    struct Step {
        int64_t presentedAt, signalledAt, delay;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // Signalled at once (Wine): a timer for the rest of the refresh.
        {"at once", {{0, 100, 16567}, {16667, 16700, 16634}, {33334, 33334, 16667}}},
        // Held for a refresh: after three such frames the object alone paces.
        {"paced", {{0, 16000, 667}, {16667, 33000, 334}, {33334, 50000, 0}, {50001, 66600, 0}}},
        // A frame it did not hold ends the trust.
        {"lost trust", {{0, 16000, 667}, {16667, 33000, 334}, {33334, 50000, 0}, {50001, 50100, 16568}}},
        // Signalled later than a refresh: no wait at all.
        {"late", {{0, 40000, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer pacer(16667);
        for (const Step& step : c.steps) EXPECT_EQ(pacer.DelayAfter(step.presentedAt, step.signalledAt), step.delay);
    }
    EXPECT_EQ(FramePacer(0).Refresh(), 16667);
}

TEST(RenderFramePacer, TheRefreshPeriodIsTheCompositorsRateElseTheDisplayModesElseSixtyHertz) {
    const struct {
        const char* name;
        uint32_t numerator, denominator, hertz;
        int64_t period;
    } cases[] = {
        {"the compositor's NTSC rate", 60000, 1001, 60, 16683},
        {"the compositor's 144 Hz", 144, 1, 0, 6944},
        {"no compositor: the mode's 75 Hz", 0, 0, 75, 13333},
        {"no denominator: the mode's 50 Hz", 60, 0, 50, 20000},
        {"a compositor's rate no display has: the mode's", 5, 1, 120, 8333},
        {"the hardware's default", 0, 0, 1, 16667},
        {"nothing told", 0, 0, 0, 16667},
        {"a mode no display has", 0, 0, 5000, 16667},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RefreshMicroseconds(c.numerator, c.denominator, c.hertz), c.period);
    }
}

namespace {

// A device whose making waits for the test to let it go on, counting what is
// uploaded to it, made known and closed.
struct HeldMaking {
    std::promise<void> goOn;
    std::shared_future<void> going{goOn.get_future().share()};
    bool fails = false;
    std::atomic<int> uploads{0};
    std::atomic<int> made{0};
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Uploader*> closed;  // under mutex
    std::shared_ptr<Uploader> device;

    std::shared_ptr<EarlyDevice> Start() {
        return EarlyDevice::Start(
            [this]() -> std::shared_ptr<Uploader> {
                going.wait();
                if (fails) return nullptr;
                device = std::make_shared<FakeUploader>(uploads);
                return device;
            },
            [this](Uploader& closing) {
                std::lock_guard<std::mutex> lock(mutex);
                closed.push_back(&closing);
                changed.notify_all();
            },
            [this] { ++made; });
    }
    // The making thread's last step, so that nothing of this outlives the test.
    bool WaitMade() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (made == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return made == 1;
    }
    bool WaitClosed() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [this] { return !closed.empty(); });
    }
};

}  // namespace

// The first pictures are uploaded, on their own thread, to the device being made
// early: the upload waits for it, and the renderer then takes it over, once.
TEST(RenderEarlyDevice, UploadsWaitForTheDeviceWhichTheRendererThenTakesOverOnce) {
    HeldMaking making;
    const std::shared_ptr<EarlyDevice> early = making.Start();
    const auto picture = PatternPicture(4, 3, 1);
    std::thread reader([&] {
        if (std::shared_ptr<Uploader> uploads = early->Uploads()) uploads->Upload(*picture);
    });
    EXPECT_FALSE(early->Done());
    making.goOn.set_value();
    reader.join();
    EXPECT_TRUE(early->Done());
    EXPECT_EQ(making.uploads, 1);
    std::shared_ptr<Uploader> taken;
    ASSERT_TRUE(early->Take(taken));
    EXPECT_EQ(taken, making.device);
    std::shared_ptr<Uploader> again;
    EXPECT_FALSE(early->Take(again)) << "taken over once";
    EXPECT_EQ(early->Uploads(), taken) << "uploads go on reaching the device while the renderer is made";
    early->Abandon();
    EXPECT_TRUE(making.WaitMade());
    std::lock_guard<std::mutex> lock(making.mutex);
    EXPECT_TRUE(making.closed.empty()) << "the renderer's device is the renderer's to let go of";
}

// A window gone before its device is made abandons it: an upload waiting for it goes
// on at once with nothing, and the making thread lets go of the device once made,
// telling nobody.
TEST(RenderEarlyDevice, ADeviceAbandonedWhileBeingMadeIsLetGoOfByItsThread) {
    HeldMaking making;
    const std::shared_ptr<EarlyDevice> early = making.Start();
    std::shared_ptr<Uploader> seen = std::make_shared<FakeUploader>(making.uploads);
    std::thread reader([&] { seen = early->Uploads(); });
    early->Abandon();
    reader.join();
    EXPECT_EQ(seen, nullptr);
    making.goOn.set_value();
    ASSERT_TRUE(making.WaitClosed());
    EXPECT_EQ(making.closed.front(), making.device.get());
    std::shared_ptr<Uploader> taken;
    EXPECT_FALSE(early->Take(taken));
    EXPECT_EQ(making.made, 0) << "nobody is told of a device abandoned";
}

// A device that cannot be made is told of, uploads go nowhere, and the renderer
// takes over nothing: it draws without Direct3D rather than trying again.
TEST(RenderEarlyDevice, ADeviceThatCannotBeMadeLeavesTheRendererWithout) {
    HeldMaking making;
    making.fails = true;
    const std::shared_ptr<EarlyDevice> early = making.Start();
    making.goOn.set_value();
    EXPECT_EQ(early->Uploads(), nullptr);
    EXPECT_TRUE(early->Done());
    std::shared_ptr<Uploader> taken = std::make_shared<FakeUploader>(making.uploads);
    EXPECT_TRUE(early->Take(taken));
    EXPECT_EQ(taken, nullptr);
    EXPECT_TRUE(making.WaitMade());
}
