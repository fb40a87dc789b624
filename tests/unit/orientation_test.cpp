#include "picture/Orientation.h"
#include "picture/Graphics.h"

#include "tests/unit/TestGraphic.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

enum Corner { TopLeft, TopRight, BottomLeft, BottomRight };

// Where the stored picture's first pixel and the last pixel of its first row are
// shown, as the EXIF tag defines its values ("row 0 is at the visual ..., column 0
// at the visual ...").
struct CornerRule {
    Orientation orientation;
    Corner firstPixel, endOfFirstRow;
};
const CornerRule kRules[] = {
    {Orientation::Normal, TopLeft, TopRight},            // row 0 top, column 0 left
    {Orientation::MirrorHorizontal, TopRight, TopLeft},  // row 0 top, column 0 right
    {Orientation::Rotate180, BottomRight, BottomLeft},   // row 0 bottom, column 0 right
    {Orientation::MirrorVertical, BottomLeft, BottomRight},
    {Orientation::Transpose, TopLeft, BottomLeft},   // row 0 left, column 0 top
    {Orientation::Rotate90, TopRight, BottomRight},  // row 0 right, column 0 top
    {Orientation::Transverse, BottomRight, TopRight},
    {Orientation::Rotate270, BottomLeft, TopLeft},  // row 0 left, column 0 bottom
};

TPoint CornerAt(Corner corner, int width, int height) {
    return {corner == TopRight || corner == BottomRight ? width - 1 : 0,
            corner == BottomLeft || corner == BottomRight ? height - 1 : 0};
}

// Where the stored pixel (x, y) is shown: moving along a stored row moves from the
// first pixel's corner towards the other corner; moving down moves the other way
// of the shown picture.
TPoint ShownAt(const CornerRule& rule, int x, int y, int storedWidth, int storedHeight) {
    const bool swap = SwapsAxes(rule.orientation);
    const int width = swap ? storedHeight : storedWidth, height = swap ? storedWidth : storedHeight;
    const TPoint first = CornerAt(rule.firstPixel, width, height);
    const TPoint rowEnd = CornerAt(rule.endOfFirstRow, width, height);
    const int alongX = (rowEnd.X - first.X) / std::max(storedWidth - 1, 1);
    const int alongY = (rowEnd.Y - first.Y) / std::max(storedWidth - 1, 1);
    // Down a column: the axis the row does not run along, away from the edge.
    int downX = alongX == 0 ? (first.X == 0 ? 1 : -1) : 0;
    int downY = alongY == 0 ? (first.Y == 0 ? 1 : -1) : 0;
    return {first.X + x * alongX + y * downX, first.Y + x * alongY + y * downY};
}

TEST(Orientation, StoredPointFollowsTheTagForAllEight) {
    const int width = 5, height = 3;
    for (const CornerRule& rule : kRules) {
        const bool swap = SwapsAxes(rule.orientation);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const TPoint shown = ShownAt(rule, x, y, width, height);
                const TPoint stored = StoredPoint(rule.orientation, shown.X, shown.Y, width, height);
                ASSERT_EQ(stored.X, x) << static_cast<int>(rule.orientation) << " at " << x << "," << y;
                ASSERT_EQ(stored.Y, y) << static_cast<int>(rule.orientation) << " at " << x << "," << y;
            }
        // The inverse turns the shown picture back.
        const TPoint shown = ShownAt(rule, 1, 2, width, height);
        const TPoint back = StoredPoint(Inverse(rule.orientation), 1, 2, swap ? height : width, swap ? width : height);
        EXPECT_EQ(back.X, shown.X) << static_cast<int>(rule.orientation);
        EXPECT_EQ(back.Y, shown.Y) << static_cast<int>(rule.orientation);
    }
}

// A test picture stored sideways: it is shown after turning.
class OrientedGraphic : public TestGraphic {
public:
    OrientedGraphic(int width, int height, Orientation orientation)
        : TestGraphic(width, height), orientation_(orientation) {}
    int Width() const override { return SwapsAxes(orientation_) ? TestGraphic::Height() : TestGraphic::Width(); }
    int Height() const override { return SwapsAxes(orientation_) ? TestGraphic::Width() : TestGraphic::Height(); }
    Orientation PictureOrientation() const override { return orientation_; }

private:
    Orientation orientation_;
};

TEST(Orientation, DrawingTurnsThePictureInEveryPartOfIt) {
    const int width = 7, height = 4;  // stored
    for (const CornerRule& rule : kRules) {
        const Orientation orientation = rule.orientation;
        SCOPED_TRACE(static_cast<int>(orientation));
        OrientedGraphic graphic(width, height, orientation);
        // What the screen must show: each stored pixel where the tag puts it.
        PixelBuffer expectedPicture(graphic.Width(), graphic.Height());
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const TPoint shown = ShownAt(rule, x, y, width, height);
                expectedPicture.Row(shown.Y)[shown.X] = TestGraphic::PixelAt(x, y);
            }
        const int shownWidth = graphic.Width(), shownHeight = graphic.Height();
        // At the natural size, placed at (2, 1), wholly and cut off by a clip.
        for (const TRect& clip : {Rect(0, 0, 20, 20), Rect(3, 2, 6, 4)}) {
            PixelBuffer screen(20, 20, 0x123456);
            graphic.Draw(screen, Rect(2, 1, 2 + shownWidth, 1 + shownHeight), clip);
            for (int y = 0; y < 20; ++y)
                for (int x = 0; x < 20; ++x) {
                    const bool inside = x >= 2 && x < 2 + shownWidth && y >= 1 && y < 1 + shownHeight &&
                                        x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
                    uint32_t expected = 0x123456;
                    if (inside) expected = expectedPicture.Pixel(x - 2, y - 1);
                    ASSERT_EQ(screen.Pixel(x, y), expected) << x << "," << y;
                }
        }
    }
}

TEST(Orientation, AScaledTurnedPictureIsScaledAlongItsShownSides) {
    // Stored 40 x 10, turned a quarter: shown 10 x 40, drawn 20 x 80. Each shown
    // pixel comes from the stored pixel under it at half the size.
    OrientedGraphic graphic(40, 10, Orientation::Rotate90);
    PixelBuffer screen(20, 80);
    graphic.Draw(screen, Rect(0, 0, 20, 80), Rect(0, 0, 20, 80));
    for (int y = 0; y < 80; y += 7)
        for (int x = 0; x < 20; x += 3) {
            const TPoint stored = StoredPoint(Orientation::Rotate90, x / 2, y / 2, 40, 10);
            ASSERT_EQ(screen.Pixel(x, y), TestGraphic::PixelAt(stored.X, stored.Y)) << x << "," << y;
        }
}

}  // namespace
