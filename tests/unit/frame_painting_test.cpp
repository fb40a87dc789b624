// A frame of the schedule painted into a window's pixels: pictures where they are
// placed, the fade's blend, zoomed parts, and nothing decoded while painting.
#include "picture/Blend.h"
#include "show/FramePainting.h"
#include "tests/unit/TestGraphic.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr uint32_t kBackground = 0x102030;

// Holds plain pointers and owns no picture. The function from lookup() keeps a pointer to this
// object, so the object must outlive it; a number that is not in the map gives null.
struct Pictures {
    std::map<uint64_t, const TGraphic*> graphics;
    FramePictures lookup() const {
        return [this](uint64_t picture) -> const TGraphic* {
            const auto found = graphics.find(picture);
            return found == graphics.end() ? nullptr : found->second;
        };
    }
};

Frame oneMonitor(const TRect& area, std::vector<PictureView> views) {
    Frame frame;
    frame.monitors.push_back({area, std::move(views)});
    return frame;
}

PixelBuffer painted(const Frame& frame, const Pictures& pictures, int width, int height) {
    // The fill differs from kBackground, so a pixel the painter left out shows up as a mismatch
    // instead of passing for background.
    PixelBuffer target(width, height, 0xABCDEF);
    // New layers for each call: nothing kept from an earlier frame can help or spoil this one.
    FrameLayers layers;
    PaintFrame(frame, pictures.lookup(), kBackground, target, Rect(0, 0, width, height), layers);
    return target;
}

TEST(PaintFrame, AViewIsThePictureAsDrawnAtItsPlaceInsideWhereItMayBeSeen) {
    TestGraphic picture(40, 30);
    const TRect placed = Rect(10, 5, 90, 65);
    const TRect screen = Rect(0, 0, 100, 80);
    picture.Prepare(placed, placed);
    // The three areas leave all of the placed picture, its columns 10 to 49, and a window of
    // columns 20 to 59 and rows 10 to 64. The last is cut at the bottom by the placed rectangle,
    // not by the seen area.
    const struct { TRect seen; } cases[] = {{screen}, {Rect(0, 0, 50, 80)}, {Rect(20, 10, 60, 70)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seen " << c.seen);
        picture.Prepare(placed, placed);
        Pictures pictures;
        pictures.graphics[7] = &picture;
        const PixelBuffer frame =
            painted(oneMonitor(screen, {{7, placed, c.seen, PicturePart{}, kFullWeight}}), pictures, 100, 80);
        PixelBuffer expected(100, 80, kBackground);
        TestGraphic reference(40, 30);
        // Drawn directly by a second graphic at the same place, with only the clip narrowed.
        // Cutting a view must therefore not scale or shift the picture.
        reference.Draw(expected, placed, Intersection(c.seen, screen));
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) ASSERT_EQ(frame.Pixel(x, y), expected.Pixel(x, y)) << x << ", " << y;
    }
}

// Each view over the background, the second blended over the first by its weight:
// exactly the cross-fade of the two frames, the last exactly the new picture. The
// other monitor is not touched by it.
TEST(PaintFrame, AFadeFrameIsTheBlendOfBothPicturesFramesByTheWeight) {
    TestGraphic outgoing(40, 30), incoming(20, 40);
    const TRect left = Rect(0, 0, 60, 50), right = Rect(60, 0, 100, 50);
    const PictureView oldView{1, Rect(5, 5, 55, 45), left, PicturePart{}, kFullWeight};
    // Narrower than the outgoing picture, which covers columns 5 to 54. In columns 5 to 19 and 40
    // to 54 the outgoing picture has to fade into the background, not stay as it is.
    const PictureView newView{2, Rect(20, 0, 40, 50), left, PicturePart{}, kFullWeight};
    outgoing.Prepare(oldView.placed, oldView.placed);
    incoming.Prepare(newView.placed, newView.placed);
    TestGraphic other(10, 10);
    const PictureView otherView{3, Rect(70, 10, 90, 30), right, PicturePart{}, kFullWeight};
    other.Prepare(otherView.placed, otherView.placed);
    Pictures pictures;
    pictures.graphics = {{1, &outgoing}, {2, &incoming}, {3, &other}};
    const auto frameOf = [&](std::vector<PictureView> views) {
        Frame frame = oneMonitor(left, std::move(views));
        frame.monitors.push_back({right, {otherView}});
        return painted(frame, pictures, 100, 50);
    };
    const PixelBuffer before = frameOf({oldView}), after = frameOf({newView});
    for (int weight : {0, 1, 100, 128, 255, 256}) {
        SCOPED_TRACE(weight);
        PictureView fading = newView;
        fading.opacity = weight;
        const PixelBuffer frame = frameOf({oldView, fading});
        for (int y = 0; y < 50; ++y) {
            std::vector<uint32_t> expected(after.Row(y), after.Row(y) + 60);
            // Blends in place: the row starts as the finished new frame and takes in the old one.
            // At weight 128 the pixel at column 10, row 10 is half outgoing picture and half
            // background.
            BlendPixels(before.Row(y), expected.data(), 60, weight);
            // From column 60 on lies the other monitor, where the expected pixel is the same at
            // each weight.
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(frame.Pixel(x, y), x < 60 ? expected[static_cast<size_t>(x)] : after.Pixel(x, y))
                    << x << ", " << y;
        }
    }
    // At full weight nothing of the first view may show through, not even beside the narrow new
    // picture, where its background has to cover the old one.
    const PixelBuffer last = frameOf({oldView, PictureView{2, newView.placed, left, PicturePart{}, kFullWeight}});
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(last.Pixel(x, y), after.Pixel(x, y)) << x << ", " << y;
}

// A window keeps what a fade's outgoing picture gave between frames: every frame is
// the same as one painted afresh, whatever changed since the last (the weight, the
// outgoing part moving, another outgoing picture, the background, the part painted).
TEST(PaintFrame, FramesPaintedOneAfterAnotherAreThoseOfEachMoment) {
    TestGraphic outgoing(40, 30), incoming(40, 30), other(40, 30);
    const TRect screen = Rect(0, 0, 80, 60), placed = Rect(10, 5, 70, 55);
    for (TestGraphic* picture : {&outgoing, &incoming, &other}) picture->Prepare(placed, placed);
    Pictures pictures;
    pictures.graphics = {{1, &outgoing}, {2, &incoming}, {3, &other}};
    // The order matters, as each moment is painted with what the one before left in the layers.
    // The last keeps the part of the moment before and widens only the clip, so a layer filled
    // just for columns 10 to 49 and rows 10 to 39 must not be used for the whole window.
    const struct Moment {
        const char* name;
        uint64_t under;
        PicturePart part;
        int weight;
        uint32_t background;
        TRect clip;
    } moments[] = {
        {"a fade begins", 1, PicturePart{}, 10, kBackground, screen},
        {"later", 1, PicturePart{}, 100, kBackground, screen},
        {"the outgoing picture moved", 1, PicturePart{0.1, 0.1, 0.9, 0.9}, 120, kBackground, screen},
        {"moved on", 1, PicturePart{0.2, 0.1, 0.9, 0.8}, 130, kBackground, screen},
        {"another outgoing picture", 3, PicturePart{0.2, 0.1, 0.9, 0.8}, 140, kBackground, screen},
        {"another background", 3, PicturePart{0.2, 0.1, 0.9, 0.8}, 150, 0x445566, screen},
        {"a part of the window, moved", 3, PicturePart{0.3, 0.1, 0.9, 0.8}, 160, 0x445566, Rect(10, 10, 50, 40)},
        {"all of it again", 3, PicturePart{0.3, 0.1, 0.9, 0.8}, 170, 0x445566, screen},
    };
    PixelBuffer kept(80, 60, 0);
    // Lives across all moments, unlike the layers and pixels of the fresh painting, which are made
    // anew for each moment as the reference.
    FrameLayers layers;
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        const Frame frame = oneMonitor(screen, {{moment.under, placed, screen, moment.part, kFullWeight},
                                                {2, placed, screen, PicturePart{}, moment.weight}});
        PaintFrame(frame, pictures.lookup(), moment.background, kept, moment.clip, layers);
        PixelBuffer fresh(80, 60, 0);
        FrameLayers none;
        PaintFrame(frame, pictures.lookup(), moment.background, fresh, moment.clip, none);
        // Only the clip is compared: outside it the kept pixels still hold the earlier frame,
        // while the fresh buffer holds its zero fill.
        for (int y = moment.clip.Top; y < moment.clip.Bottom; ++y)
            for (int x = moment.clip.Left; x < moment.clip.Right; ++x)
                ASSERT_EQ(kept.Pixel(x, y), fresh.Pixel(x, y)) << x << ", " << y;
    }
}

// Mixes channel by channel with weights out of 256 and rounds down; the top byte stays zero. For
// channels 100 and 200 at weight 64 it gives (100 * 192 + 200 * 64) >> 8 = 125.
uint32_t mixed(uint32_t a, uint32_t b, uint32_t weight) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8)
        result |= ((((a >> shift) & 0xFF) * (256 - weight) + ((b >> shift) & 0xFF) * weight) >> 8) << shift;
    return result;
}

// The part of the picture a view shows fills its placed rectangle, sampled from the
// picture as prepared (here 200 x 100, one prepared pixel per picture pixel).
TEST(PaintFrame, APartOfThePictureFillsThePlacedRectangle) {
    TestGraphic picture(200, 100);
    const TRect prepared = Rect(0, 0, 200, 100);
    picture.Prepare(prepared, prepared);
    Pictures pictures;
    pictures.graphics[1] = &picture;
    const TRect screen = Rect(0, 0, 400, 100);
    // Clamping repeats the edge pixels, which the enlarged cases need where a neighbour would lie
    // outside the picture.
    const auto pixel = [](int x, int y) { return TestGraphic::PixelAt(std::clamp(x, 0, 199), std::clamp(y, 0, 99)); };
    const struct {
        const char* name;
        TRect placed;
        // Left, top, right and bottom as fractions of the picture. 0.25 to 0.75 of 200 x 100 is
        // columns 50 to 149 and rows 25 to 74, as large as its placed rectangle, so the pixels are
        // only moved.
        PicturePart part;
        std::function<uint32_t(int x, int y)> expected;  // inside placed, relative to it
    } cases[] = {
        {"the lower right quarter, at its own size", Rect(0, 0, 100, 50), PicturePart{0.5, 0.5, 1, 1},
         [&](int x, int y) { return pixel(x + 100, y + 50); }},
        {"the middle, moved", Rect(30, 20, 130, 70), PicturePart{0.25, 0.25, 0.75, 0.75},
         [&](int x, int y) { return pixel(x + 50, y + 25); }},
        {"all of it twice as wide: between neighbours", Rect(0, 0, 400, 100), PicturePart{},
         [&](int x, int y) {
             const int k = x / 2;
             // Pixel centres are matched: window column x falls at x / 2 - 0.25 in the picture.
             // Column 5 gives 2.25, a quarter of the way from 2 to 3, hence 64 of 256; column 4
             // gives 1.75, three quarters from 1 to 2, hence 192. Columns 0 and 399 meet the
             // clamped edges.
             return x % 2 ? mixed(pixel(k, y), pixel(k + 1, y), 64) : mixed(pixel(k - 1, y), pixel(k, y), 192);
         }},
        {"all of it twice as high: between the rows", Rect(0, 0, 200, 200), PicturePart{},
         [&](int x, int y) {
             const int k = y / 2;
             // The same rule for rows. The placed rectangle is 200 high but the window only 100,
             // so picture rows up to 50 take part.
             return y % 2 ? mixed(pixel(x, k), pixel(x, k + 1), 64) : mixed(pixel(x, k - 1), pixel(x, k), 192);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelBuffer frame =
            painted(oneMonitor(screen, {{1, c.placed, screen, c.part, kFullWeight}}), pictures, 400, 100);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 400; ++x) {
                // The right and bottom edges do not belong to the rectangle. Everything outside
                // must be background, which catches samples written past the placed area.
                const bool inside =
                    x >= c.placed.Left && x < c.placed.Right && y >= c.placed.Top && y < c.placed.Bottom;
                ASSERT_EQ(frame.Pixel(x, y), inside ? c.expected(x - c.placed.Left, y - c.placed.Top) : kBackground)
                    << x << ", " << y;
            }
    }
}

// A drawing that failed part-way shows the rows drawn; painting never decodes it
// again, however often the window paints.
TEST(PaintFrame, NothingIsDecodedWhilePainting) {
    TestGraphic picture(40, 30);
    picture.FailAfterRows(6, 100);
    const TRect placed = Rect(0, 0, 40, 30);
    picture.Prepare(placed, placed);
    // Preparing makes the one decode that is allowed; the count at the end is held against it.
    ASSERT_EQ(picture.Decodes(), 1);
    Pictures pictures;
    pictures.graphics[1] = &picture;
    // Has no prepared pixels, so a painter that decoded on demand would be caught by its count.
    TestGraphic unprepared(40, 30);
    pictures.graphics[2] = &unprepared;
    // The whole picture at its prepared size and a zoomed part are both tried, since either could
    // ask for pixels that were not drawn.
    for (const PicturePart& part : {PicturePart{}, PicturePart{0.1, 0.1, 0.9, 0.9}}) {
        for (int paint = 0; paint < 3; ++paint) {
            Frame frame = oneMonitor(Rect(0, 0, 40, 30), {{1, placed, Rect(0, 0, 40, 30), part, kFullWeight}});
            // The second monitor asks for the same picture at a place it was not prepared for, and
            // fades the unprepared one over it.
            frame.monitors.push_back({Rect(40, 0, 80, 30),
                                      {{1, Rect(40, 0, 80, 30), Rect(40, 0, 80, 30), part, kFullWeight},
                                       {2, Rect(40, 0, 80, 30), Rect(40, 0, 80, 30), part, 128}}});
            const PixelBuffer painting = painted(frame, pictures, 80, 30);
            // Only the whole picture is shown one to one, so only there does window pixel (3, 2)
            // equal picture pixel (3, 2).
            if (part == PicturePart{}) {
                EXPECT_EQ(painting.Pixel(3, 2), TestGraphic::PixelAt(3, 2));
                EXPECT_EQ(painting.Pixel(3, 20), kBackground) << "not drawn: the background";
            }
        }
    }
    // Twelve views of the failed picture have been painted by now: two parts, three paintings
    // each, two monitors.
    EXPECT_EQ(picture.Decodes(), 1);
    EXPECT_EQ(unprepared.Decodes(), 0);
}

}  // namespace
