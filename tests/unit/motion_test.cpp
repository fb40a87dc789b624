// Pan and zoom: the paths pictures take, their easing, and the size and part they
// are prepared at.
#include "show/Motion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

double zoomOf(const PicturePart& part) { return 1.0 / part.Width(); }

TEST(Motion, PathsZoomInAndOutInTurnBetween1AndTheLargestZoomOfTheStrength) {
    const TRect area = Rect(0, 0, 1920, 1080);
    const TRect placed = Rect(0, 0, 1920, 1080);
    const struct {
        int motion;
        double largest;
    } cases[] = {{store::moGentle, 1.15}, {store::moStrong, 1.3}};
    for (const auto& c : cases) {
        for (uint64_t number = 0; number < 6; ++number) {
            SCOPED_TRACE(testing::Message() << "motion " << c.motion << ", picture " << number);
            const MotionPath path = PlanMotion(c.motion, number, 42, placed, area);
            const PicturePart& whole = number % 2 == 0 ? path.start : path.end;
            const PicturePart& zoomed = number % 2 == 0 ? path.end : path.start;
            EXPECT_EQ(whole, PicturePart{});
            EXPECT_NEAR(zoomOf(zoomed), c.largest, 1e-9);
            EXPECT_NEAR(zoomed.Height(), zoomed.Width(), 1e-12) << "the zoom keeps the shape";
            EXPECT_GE(zoomed.left, -1e-12);
            EXPECT_GE(zoomed.top, -1e-12);
            EXPECT_LE(zoomed.right, 1 + 1e-12);
            EXPECT_LE(zoomed.bottom, 1 + 1e-12);
        }
    }
    for (int motion : {static_cast<int>(store::moNone), 3, -1})
        EXPECT_TRUE(PlanMotion(motion, 0, 42, placed, area).Still()) << motion;
    EXPECT_TRUE(PlanMotion(store::moStrong, 0, 42, Rect(0, 0, 0, 0), area).Still());
}

// The direction of the zoomed part from the centre, as signs -1, 0, 1.
std::pair<int, int> direction(const MotionPath& path, uint64_t number) {
    const PicturePart& zoomed = number % 2 == 0 ? path.end : path.start;
    const auto sign = [](double v) { return std::fabs(v) < 1e-9 ? 0 : (v > 0 ? 1 : -1); };
    return {sign((zoomed.left + zoomed.right) / 2 - 0.5), sign((zoomed.top + zoomed.bottom) / 2 - 0.5)};
}

// A picture whose shape differs from its area's pans along its longer side only;
// one of the area's shape in every direction, as drawn from the seed.
TEST(Motion, APictureOfAnotherShapeThanItsAreaPansAlongItsLongerSide) {
    const TRect area = Rect(0, 0, 1600, 1000);
    const struct {
        TRect placed;
        bool alongWidth, alongHeight;  // possible pans
    } cases[] = {
        {Rect(0, 0, 1600, 1000), true, true},     // the same shape: any direction
        {Rect(0, 30, 1600, 970), true, true},     // within a tenth
        {Rect(350, 0, 1250, 1000), false, true},  // portrait in landscape: up or down
        {Rect(0, 200, 1600, 800), true, false},   // wider than the area: left or right
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.placed.Width() << " x " << c.placed.Height());
        std::set<std::pair<int, int>> seen;
        for (uint64_t seed = 0; seed < 64; ++seed)
            for (uint64_t number = 0; number < 4; ++number)
                seen.insert(direction(PlanMotion(store::moGentle, number, seed, c.placed, area), number));
        for (const auto& [dx, dy] : seen) {
            EXPECT_TRUE(dx != 0 || dy != 0) << "always a pan";
            if (!c.alongWidth) {
                EXPECT_EQ(dx, 0);
            }
            if (!c.alongHeight) {
                EXPECT_EQ(dy, 0);
            }
        }
        EXPECT_EQ(seen.size(), c.alongWidth && c.alongHeight ? 8u : 2u) << "every direction comes";
    }
}

TEST(Motion, ThePartIsEasedAtBothEndsAndFollowsThePathBetween) {
    const MotionPath path{PicturePart{}, PicturePart{0.2, 0.1, 0.9, 0.8}};
    EXPECT_EQ(PartAt(path, 0), path.start);
    EXPECT_EQ(PartAt(path, -3), path.start);
    EXPECT_EQ(PartAt(path, 1), path.end);
    EXPECT_EQ(PartAt(path, 7), path.end);
    const PicturePart middle = PartAt(path, 0.5);
    EXPECT_NEAR(middle.left, 0.1, 1e-12);
    EXPECT_NEAR(middle.bottom, 0.9, 1e-12);
    // Eased: a hundredth of the time in moves far less than a hundredth of the way,
    // the middle hundredth more.
    EXPECT_LT(PartAt(path, 0.01).left, 0.2 * 0.01 / 4);
    EXPECT_GT(PartAt(path, 0.505).left - PartAt(path, 0.495).left, 0.2 * 0.01);
    EXPECT_NEAR(PartAt(path, 0.25).left + PartAt(path, 0.75).left, 0.2, 1e-12) << "symmetric";
}

TEST(Motion, PicturesArePreparedAtTheirLargestZoomNeverAboveTheirOwnSize) {
    const MotionPath strong{PicturePart{}, PicturePart{0, 0, 1 / 1.3, 1 / 1.3}};
    const struct {
        MotionPath path;
        TRect placed;
        int naturalWidth, naturalHeight;
        int width, height;
    } cases[] = {
        {strong, Rect(0, 0, 1000, 500), 6000, 3000, 1300, 650},        // large picture: the full zoom
        {strong, Rect(0, 0, 1000, 500), 1100, 550, 1100, 550},         // up to its own size
        {strong, Rect(0, 0, 1000, 500), 400, 200, 1000, 500},          // enlarged anyway, as still pictures are
        {MotionPath{}, Rect(0, 0, 1000, 500), 6000, 3000, 1000, 500},  // no motion
        {strong, Rect(0, 0, 1000, 500), 6000, 520, 1040, 520},         // its smaller side decides
    };
    for (const auto& c : cases) {
        int width = 0, height = 0;
        PreparedSize(c.path, c.placed, c.naturalWidth, c.naturalHeight, width, height);
        EXPECT_EQ(width, c.width) << c.naturalWidth << " x " << c.naturalHeight;
        EXPECT_EQ(height, c.height) << c.naturalWidth << " x " << c.naturalHeight;
    }
}

TEST(Motion, OnlyThePartThatCanBeSeenIsPrepared) {
    const MotionPath path{PicturePart{}, PicturePart{0.5, 0.5, 1, 1}};
    // Wholly seen: all of it.
    EXPECT_EQ(PreparedPart(path, Rect(0, 0, 800, 600), Rect(0, 0, 800, 600), 1600, 1200), Rect(0, 0, 1600, 1200));
    // Placed twice as high as seen: the middle half of the height at the start, the
    // middle of the lower quarter at the end; their union, a pixel wider.
    EXPECT_EQ(PreparedPart(path, Rect(0, -300, 800, 900), Rect(0, 0, 800, 600), 1000, 1200), Rect(0, 299, 1000, 1051));
    EXPECT_EQ(PreparedPart(path, Rect(0, 0, 800, 600), Rect(900, 0, 1000, 600), 1600, 1200), Rect(0, 0, 0, 0));
}

}  // namespace
