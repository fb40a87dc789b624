// A frame of the schedule turned into the renderer's scenes: drawn by the renderer's
// processor backend they give the pixels the window's own painting gives, for whole
// pictures, parts cut off where they may be seen, fades and captions. (Zoomed parts,
// resampled, are compared on the screen with a smooth picture: tests/win.)
#include "picture/Blend.h"
#include "render/Compositor.h"
#include "show/FramePainting.h"
#include "show/FrameScenes.h"
#include "tests/unit/TestGraphic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

namespace {

// Both routes are given this colour, and its three bytes differ, so swapped channels would show as
// a mismatch. The buffers start at 0, so background that only one route fills shows up too.
constexpr uint32_t kBackground = 0x102030;

// Whether both show the same frame within `levels` of each byte.
::testing::AssertionResult SameWithin(const PixelBuffer& drawn, const PixelBuffer& painted, int levels) {
    // The loops take their bounds from `painted`, so `drawn` must be at least as large. The
    // callers create both with the same size.
    for (int y = 0; y < painted.Height(); ++y)
        for (int x = 0; x < painted.Width(); ++x)
            for (int shift = 0; shift < 24; shift += 8) {
                // The shift binds tighter than the mask: at shift 8, 0x102030 becomes 0x1020 and
                // then 0x20. Shifts stop at 16, so the top byte of a pixel is never compared.
                const int a = static_cast<int>(drawn.Pixel(x, y) >> shift & 0xFF);
                const int b = static_cast<int>(painted.Pixel(x, y) >> shift & 0xFF);
                // The bytes are signed ints here, because an unsigned difference would wrap when
                // `drawn` is the darker one.
                if (std::abs(a - b) > levels)
                    return ::testing::AssertionFailure() << "at " << x << ", " << y << ": " << std::hex
                                                         << drawn.Pixel(x, y) << " for " << painted.Pixel(x, y);
            }
    return ::testing::AssertionSuccess();
}

// Pixels are appended row by row from the top, giving Width times Height entries whose index is
// counted from the corner of `bounds`, not of the screen.
CaptionPixels captionAt(const TRect& bounds) {
    CaptionPixels caption;
    caption.bounds = bounds;
    for (int y = 0; y < bounds.Height(); ++y)
        for (int x = 0; x < bounds.Width(); ++x) {
            // Alpha runs through many values: 0 at (0, 0), 255 at (6, 3) from 222 + 33, and 3 at
            // (7, 0), where 259 wraps. One caption thus covers clear, partial and opaque blending.
            const uint32_t alpha = static_cast<uint32_t>((x * 37 + y * 11) % 256);
            // For alpha 200 the level is 150, which makes the pixel 0xC8969696.
            const uint32_t level = alpha * 3 / 4;  // premultiplied: never above alpha
            caption.pixels.push_back(alpha << 24 | level << 16 | level << 8 | level);
        }
    return caption;
}

TEST(FrameScenes, DrawnByTheRendererTheyAreTheFramePaintedByTheWindow) {
    // The monitors meet at x = 60 and fill the screen between them, so a scene drawn at the wrong
    // offset lands in its neighbour's half.
    const TRect screen = Rect(0, 0, 120, 90), left = Rect(0, 0, 60, 90), right = Rect(60, 0, 120, 90);
    const TRect placedA = Rect(5, 10, 55, 80), placedB = Rect(65, 5, 115, 85);
    const struct Case {
        const char* name;
        std::vector<PictureView> leftViews;
        // Zero in all the cases below: the two routes must agree exactly, even halfway through a
        // fade.
        int levels;
    } cases[] = {
        {"whole", {{1, placedA, left, PicturePart{}, kFullWeight}}, 0},
        {"seen in part", {{1, placedA, Rect(0, 20, 40, 60), PicturePart{}, kFullWeight}}, 0},
        {"a fade at 0", {{1, placedA, left, PicturePart{}, kFullWeight}, {2, placedA, left, PicturePart{}, 0}}, 0},
        {"a fade at 100", {{1, placedA, left, PicturePart{}, kFullWeight}, {2, placedA, left, PicturePart{}, 100}}, 0},
        {"a fade at 255", {{1, placedA, left, PicturePart{}, kFullWeight}, {2, placedA, left, PicturePart{}, 255}}, 0},
        {"a fade over",
         {{1, placedA, left, PicturePart{}, kFullWeight}, {2, placedA, left, PicturePart{}, kFullWeight}},
         0},
        {"nothing yet", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The graphics are made afresh for each case. Neither 40 x 30 nor 25 x 35 is the size of
        // the 50 x 70 place, so both must be scaled.
        TestGraphic one(40, 30), two(25, 35), other(30, 30);
        one.Prepare(placedA, placedA);
        two.Prepare(placedA, placedA);
        other.Prepare(placedB, placedB);
        const std::map<uint64_t, const TGraphic*> graphics{{1, &one}, {2, &two}, {3, &other}};
        // This caption ends at x = 58, beyond the picture's right edge at 55; the second one ends
        // at y = 88, below its bottom edge at 80. Captions are therefore compared outside their
        // pictures as well.
        const CaptionPixels captionOne = captionAt(Rect(30, 60, 58, 75));
        const CaptionPixels captionTwo = captionAt(Rect(20, 70, 50, 88));
        const std::map<uint64_t, const CaptionPixels*> captions{{1, &captionOne}, {2, &captionTwo}};
        std::map<uint64_t, std::shared_ptr<const RenderedPicture>> rendered;
        for (const auto& [number, graphic] : graphics) {
            const auto caption = captions.find(number);
            // Picture 3 has no caption and takes the null branch. The map owns the results, and
            // the lookup for the scenes hands out plain pointers into it, so it has to outlive the
            // drawing.
            rendered[number] = MakeRendered(graphic, caption == captions.end() ? nullptr : caption->second);
            ASSERT_TRUE(rendered[number]);
        }
        Frame frame;
        frame.monitors.push_back({left, c.leftViews});
        // The right monitor is the same in every case, so even "nothing yet" has a picture beside
        // the empty half.
        frame.monitors.push_back({right, {{3, placedB, right, PicturePart{}, kFullWeight}}});

        PixelBuffer painted(120, 90, 0);
        FrameLayers layers;
        PaintFrame(
            frame,
            [&](uint64_t picture) -> const TGraphic* {
                const auto found = graphics.find(picture);
                return found == graphics.end() ? nullptr : found->second;
            },
            kBackground, painted, screen, layers,
            [&](uint64_t picture, PixelBuffer& target, const TRect& area) {
                const auto found = captions.find(picture);
                // The callback receives no weight, so it blends at full weight even when the
                // picture is fading.
                if (found != captions.end()) BlendCaption(target, area, *found->second, kFullWeight);
            });
        const std::vector<render::Scene> scenes = ScenesOf(
            frame,
            [&](uint64_t picture) -> const RenderedPicture* {
                const auto found = rendered.find(picture);
                return found == rendered.end() ? nullptr : found->second.get();
            },
            kBackground);
        // Each monitor gives one scene, even one without views. The assertion stops the test
        // before a wrong set is drawn.
        ASSERT_EQ(scenes.size(), 2u);
        PixelBuffer drawn(120, 90, 0);
        render::Compositor().Draw(scenes, drawn);
        EXPECT_TRUE(SameWithin(drawn, painted, c.levels));
    }
}

// A picture larger than its place, drawn only where it can be seen: the scene draws
// the part its pixels hold, where the window paints it.
TEST(FrameScenes, APictureDrawnInPartLandsWhereTheWindowPaintsIt) {
    const TRect area = Rect(0, 0, 80, 60);
    const struct {
        const char* name;
        TRect placed;
        PicturePart part;
    } cases[] = {
        {"larger than the screen", Rect(-30, -20, 110, 80), PicturePart{}},
        {"off to the left", Rect(-40, 0, 80, 60), PicturePart{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestGraphic picture(70, 50);
        // Only the visible part is prepared. For (-30, -20, 110, 80) that is (0, 0, 80, 60), which
        // begins 30 columns and 20 rows into the placed picture; a scene that ignored this offset
        // would draw it shifted.
        picture.Prepare(c.placed, Intersection(c.placed, area));
        const std::shared_ptr<const RenderedPicture> rendered = MakeRendered(&picture, nullptr);
        ASSERT_TRUE(rendered);
        Frame frame;
        // The view keeps the whole place, with its negative corner, and `area` limits what is
        // seen.
        frame.monitors.push_back({area, {{1, c.placed, area, c.part, kFullWeight}}});
        PixelBuffer painted(80, 60, 0);
        FrameLayers layers;
        // No caption callback is passed, matching the null caption given to MakeRendered.
        PaintFrame(
            frame, [&](uint64_t) -> const TGraphic* { return &picture; }, kBackground, painted, area, layers);
        PixelBuffer drawn(80, 60, 0);
        render::Compositor().Draw(ScenesOf(
                                      frame, [&](uint64_t) { return rendered.get(); }, kBackground),
                                  drawn);
        EXPECT_TRUE(SameWithin(drawn, painted, 0));
    }
}

}  // namespace
