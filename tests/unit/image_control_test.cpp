/*
 * Checks where an image control puts its picture, which pixels it touches and how often a picture
 * is decoded for that. The paint tests fill a buffer with one background value, let the control
 * paint into it and compare the pixels with those the test picture has at the same place, so that
 * a shift and a stray write both show. Others follow the control's bounds under automatic sizing
 * and alignment, and compare the area it promises to cover with what it then paints. The last ones
 * draw graphics directly and count decodes, to tell a kept drawing from one made again.
 */
#include "picture/Bitmap.h"
#include "tests/unit/TestGraphic.h"
#include "vcl/ExtCtrls.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

// Painted and untouched pixels are told apart by this value, so a picture pixel that happened to
// equal it would pass for unpainted.
constexpr uint32_t background = 0x00123456;

// Every pixel of the buffer: inside `drawn` the picture pixel at (x - origin.X,
// y - origin.Y), elsewhere the untouched background.
void ExpectPictureAt(const PixelBuffer& buffer, const TRect& drawn, TPoint origin) {
    // The origin is where the picture's pixel (0, 0) would fall, which may lie outside the drawn
    // area: with origin (1, 2) and an area starting at (4, 5), the first pixel shown is the
    // picture's (3, 3). All wrong pixels are counted, but only five are printed.
    int wrong = 0;
    for (int y = 0; y < buffer.Height(); ++y)
        for (int x = 0; x < buffer.Width(); ++x) {
            const bool inside = x >= drawn.Left && x < drawn.Right && y >= drawn.Top && y < drawn.Bottom;
            const uint32_t expected = inside ? TestGraphic::PixelAt(x - origin.X, y - origin.Y) : background;
            if (buffer.Pixel(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << buffer.Pixel(x, y)
                              << ", expected " << expected;
        }
    EXPECT_EQ(wrong, 0);
}

// The picture passed in is a temporary; this works because Assign takes a copy of its own.
void ShowPicture(TImage& image, int pictureWidth, int pictureHeight) {
    image.Picture().Assign(TestGraphic(pictureWidth, pictureHeight));
}

TEST(TPicture, AssignTakesAnIndependentCopy) {
    TestGraphic source(30, 20);
    TPicture picture;
    picture.Assign(source);
    // A size change of the source after the assignment would show in the picture if the two shared
    // one object.
    source.Resize(7, 9);
    EXPECT_EQ(picture.Width(), 30);
    EXPECT_EQ(picture.Height(), 20);
    ASSERT_NE(picture.Graphic(), &source);
    // Assigning null empties the picture, which then reports a size of 0 instead of failing.
    picture.Assign(nullptr);
    EXPECT_EQ(picture.Graphic(), nullptr);
    EXPECT_EQ(picture.Width(), 0);
}

// The steps build on each other: each one starts from the bounds and the AutoSize setting that the
// one before it left.
TEST(TImage, AutoSizeTakesTheNaturalSizeAsFarAsTheAlignmentLets) {
    TImage image;
    image.SetParentClientSize(640, 480);
    image.SetBounds(5, 6, 100, 100);
    image.Picture().Assign(TestGraphic(30, 20));
    EXPECT_EQ(image.BoundsRect(), Rect(5, 6, 105, 106)) << "no size change before AutoSize";
    image.SetAutoSize(true);
    // Only the right and bottom edges move: 5 + 30 = 35 and 6 + 20 = 26.
    EXPECT_EQ(image.BoundsRect(), Rect(5, 6, 35, 26));
    image.Picture().Assign(TestGraphic(50, 70));
    EXPECT_EQ(image.BoundsRect(), Rect(5, 6, 55, 76)) << "each new picture while on";
    image.SetAutoSize(false);
    image.Picture().Assign(TestGraphic(8, 8));
    EXPECT_EQ(image.BoundsRect(), Rect(5, 6, 55, 76)) << "none after switching it off";

    image.SetAlign(alClient);
    EXPECT_EQ(image.BoundsRect(), Rect(0, 0, 640, 480));
    // Alignment to the client area wins over AutoSize: the picture of 8 by 8 does not shrink the
    // control, and bounds set by hand do not take hold either.
    image.SetAutoSize(true);
    EXPECT_EQ(image.BoundsRect(), Rect(0, 0, 640, 480));
    image.SetBounds(1, 2, 3, 4);
    EXPECT_EQ(image.BoundsRect(), Rect(0, 0, 640, 480));
    image.SetParentClientSize(800, 600);
    EXPECT_EQ(image.BoundsRect(), Rect(0, 0, 800, 600));

    // AutoSize is still on here, so once the alignment is gone the size follows the picture again.
    // The corner (0, 0) is left from the aligned bounds.
    image.SetAlign(alNone);
    image.Picture().Assign(nullptr);
    EXPECT_EQ(image.BoundsRect(), Rect(0, 0, 0, 0)) << "no picture sizes to 0 by 0";
}

TEST(TImagePaint, CentresASmallerPictureAndLeavesTheRestAlone) {
    TImage image;
    ShowPicture(image, 6, 4);
    image.SetCenter(true);
    image.SetBounds(2, 3, 11, 9);  // offsets (11 - 6) / 2 = 2, (9 - 4) / 2 = 2
    PixelBuffer buffer(20, 15, background);
    image.Paint(buffer, Rect(0, 0, 20, 15));
    ExpectPictureAt(buffer, Rect(4, 5, 10, 9), {4, 5});
}

TEST(TImagePaint, CutsALargerCentredPictureOffEquallyUpToOnePixel) {
    // A picture 17 by 12 centred in a control 10 by 6: offsets -7 div 2 = -3 and
    // -6 div 2 = -3, so 3 columns are cut on the left and 4 on the right.
    TImage image;
    ShowPicture(image, 17, 12);
    image.SetCenter(true);
    image.SetBounds(4, 5, 10, 6);
    PixelBuffer buffer(20, 15, background);
    image.Paint(buffer, Rect(0, 0, 20, 15));
    // The picture starts at (4 - 3, 5 - 3) = (1, 2) and is cut to the control. The halves are
    // rounded towards zero; rounding down would give -4 for the width and cut 4 columns on the
    // left and 3 on the right.
    ExpectPictureAt(buffer, Rect(4, 5, 14, 11), {1, 2});
}

TEST(TImagePaint, DrawsAtTheTopLeftWithoutCenter) {
    TImage image;
    ShowPicture(image, 6, 4);
    // The bounds are those of the centring test, so that the missing offset of 2 by 2 is the only
    // difference.
    image.SetBounds(2, 3, 11, 9);
    PixelBuffer buffer(20, 15, background);
    image.Paint(buffer, Rect(0, 0, 20, 15));
    ExpectPictureAt(buffer, Rect(2, 3, 8, 7), {2, 3});
}

TEST(TImagePaint, StretchesOverTheBounds) {
    TImage image;
    ShowPicture(image, 5, 5);
    // Both settings are on to show that stretching wins: the picture takes the whole bounds and no
    // centring offset is added.
    image.SetCenter(true);
    image.SetStretch(true);
    image.SetBounds(-3, 2, 10, 4);
    PixelBuffer buffer(20, 15, background);
    image.Paint(buffer, Rect(0, 0, 20, 15));
    EXPECT_EQ(image.PictureRect(), Rect(-3, 2, 7, 6));
    // Nearest pixel of the test picture: column x shows (x + 3) / 2, row y shows (y - 2) * 5 / 4.
    EXPECT_EQ(buffer.Pixel(0, 2), TestGraphic::PixelAt(1, 0));
    // The last pixel inside: column (6 + 3) / 2 = 4 and row (5 - 2) * 5 / 4 = 3, both rounded
    // down. The next three checks look just past the right, bottom and top edges.
    EXPECT_EQ(buffer.Pixel(6, 5), TestGraphic::PixelAt(4, 3));
    EXPECT_EQ(buffer.Pixel(7, 5), background);
    EXPECT_EQ(buffer.Pixel(0, 6), background);
    EXPECT_EQ(buffer.Pixel(0, 1), background);
}

TEST(TImagePaint, KeepsInsideTheClipAndTheBuffer) {
    TImage image;
    ShowPicture(image, 30, 30);
    image.SetBounds(-5, -5, 30, 30);
    PixelBuffer buffer(20, 15, background);
    // The clip reaches below the buffer, so its bottom of 100 is cut to 15. The control covers -5
    // to 25 both ways, which leaves the clip and the buffer as the only limits; pixel (3, 4) shows
    // the picture's (8, 9).
    image.Paint(buffer, Rect(3, 4, 12, 100));
    ExpectPictureAt(buffer, Rect(3, 4, 12, 15), {-5, -5});
}

TEST(TImagePaint, DrawsNothingHiddenEmptyOrOutside) {
    const auto paintsNothing = [](TImage& image) {
        PixelBuffer buffer(20, 15, background);
        image.Paint(buffer, Rect(0, 0, 20, 15));
        // With an empty drawn area, each pixel of the buffer has to be background.
        ExpectPictureAt(buffer, Rect(0, 0, 0, 0), {0, 0});
    };
    TImage hidden;
    ShowPicture(hidden, 6, 4);
    hidden.SetBounds(0, 0, 10, 10);
    hidden.SetVisible(false);
    paintsNothing(hidden);

    // A picture without rows or columns has no pixel to stretch, and scaling by its size would
    // divide by zero.
    TImage empty;
    ShowPicture(empty, 0, 0);
    empty.SetBounds(0, 0, 10, 10);
    empty.SetStretch(true);
    paintsNothing(empty);

    TImage none;
    none.SetBounds(0, 0, 10, 10);
    paintsNothing(none);

    // Centring in a control of no size gives the offset (0 - 6) / 2 = -3, which would put the
    // picture inside the buffer at column 2; only the cut to the control's bounds keeps it away.
    TImage zeroSize;
    ShowPicture(zeroSize, 6, 4);
    zeroSize.SetBounds(5, 5, 0, 0);
    zeroSize.SetCenter(true);
    paintsNothing(zeroSize);

    TImage outside;
    ShowPicture(outside, 6, 4);
    // The control starts at column 30 of a buffer that is 20 wide.
    outside.SetBounds(30, 0, 10, 10);
    paintsNothing(outside);
}

TEST(TImagePaint, FillWindowAndNaturalSizeCoverTheClientArea) {
    for (bool stretch : {false, true}) {
        TImage image;
        ShowPicture(image, 40, 30);
        image.SetCenter(true);
        image.SetStretch(stretch);
        image.SetParentClientSize(20, 15);
        image.SetAlign(alClient);
        PixelBuffer buffer(20, 15, background);
        image.Paint(buffer, Rect(0, 0, 20, 15));
        // Stretched to half its size, the picture shows each second column and row, so (19, 14)
        // takes (38, 28). Unstretched, it is centred at (20 - 40) / 2 = -10 and -15 / 2 = -7,
        // rounded towards zero.
        if (stretch) {
            EXPECT_EQ(buffer.Pixel(0, 0), TestGraphic::PixelAt(0, 0));
            EXPECT_EQ(buffer.Pixel(19, 14), TestGraphic::PixelAt(38, 28));
        } else {
            ExpectPictureAt(buffer, Rect(0, 0, 20, 15), {-10, -7});
        }
    }
}

// What a form need not fill before the paint: exactly what the paint covers, and
// nothing where the picture may leave pixels as they were.
TEST(TImagePaint, OpaqueAreaIsWhatThePaintCovers) {
    struct Case {
        const char* name;
        int pictureWidth, pictureHeight;
        TRect bounds;  // left, top, width, height
        TRect clip;
        bool stretch;
        int decodedRows;
        bool alpha;
        TRect expected;
    };
    const TRect all = Rect(0, 0, 20, 15);
    // Each expected area is the picture's place cut by the control, the clip and the buffer. For
    // the clipped case, the picture at (4, 5) to (10, 9) meets the clip from (5, 0) to (20, 7) in
    // (5, 5) to (10, 7). When decoding stops after two rows, the area ends at 5 + 2 = 7; with
    // alpha it is empty, as what lies below may show through.
    const Case cases[] = {
        {"centred smaller picture", 6, 4, Rect(2, 3, 11, 9), all, false, INT_MAX, false, Rect(4, 5, 10, 9)},
        {"larger picture cut off", 17, 12, Rect(4, 5, 10, 6), all, false, INT_MAX, false, Rect(4, 5, 14, 11)},
        {"clipped", 6, 4, Rect(2, 3, 11, 9), Rect(5, 0, 20, 7), false, INT_MAX, false, Rect(5, 5, 10, 7)},
        {"stretched past the buffer", 6, 4, Rect(-3, 2, 33, 8), all, true, INT_MAX, false, Rect(0, 2, 20, 10)},
        {"damaged after two rows", 6, 4, Rect(2, 3, 11, 9), all, false, 2, false, Rect(4, 5, 10, 7)},
        {"with alpha", 6, 4, Rect(2, 3, 11, 9), all, false, INT_MAX, true, Rect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestGraphic picture(c.pictureWidth, c.pictureHeight);
        // The limits are set before the assignment, because the control works on a copy made at
        // that moment.
        picture.StopAfterRows(c.decodedRows);
        picture.SetAlpha(c.alpha);
        TImage image;
        image.Picture().Assign(picture);
        image.SetCenter(true);
        image.SetStretch(c.stretch);
        // The last two fields of these bounds are a width and a height, as SetBounds takes them,
        // and not edges.
        image.SetBounds(c.bounds.Left, c.bounds.Top, c.bounds.Right, c.bounds.Bottom);
        PixelBuffer buffer(20, 15, background);
        // The area is asked for before the paint, in the order a form needs it, and with the same
        // buffer and clip.
        const TRect opaque = image.OpaqueArea(buffer, c.clip);
        EXPECT_EQ(opaque, c.expected);
        image.Paint(buffer, c.clip);
        // A promised pixel that the paint leaves alone would keep old contents on a form that
        // skipped filling it.
        for (int y = opaque.Top; y < opaque.Bottom; ++y)
            for (int x = opaque.Left; x < opaque.Right; ++x)
                ASSERT_NE(buffer.Pixel(x, y), background) << "left as it was: " << x << ", " << y;
    }

    TImage hidden;
    ShowPicture(hidden, 6, 4);
    hidden.SetBounds(0, 0, 10, 10);
    hidden.SetVisible(false);
    PixelBuffer buffer(20, 15, background);
    EXPECT_EQ(hidden.OpaqueArea(buffer, Rect(0, 0, 20, 15)), Rect(0, 0, 0, 0));
}

// Memory running out part-way through a drawing: the rows drawn before it are shown,
// and the next drawing of the same layout decodes again, in full; a drawing that ran
// to its end is not decoded again.
TEST(Graphic, ADrawingThatFailsPartWayShowsItsRowsAndIsTriedAgain) {
    constexpr uint32_t kUnder = 0x123456;
    const TRect whole = Rect(0, 0, 10, 12);
    // The failure comes before the first row, in the middle and before the last of 12 rows.
    for (const int failingRow : {0, 5, 11}) {
        SCOPED_TRACE(failingRow);
        TestGraphic picture(10, 12);
        picture.FailAfterRows(failingRow, 1);
        PixelBuffer failed(10, 12, kUnder);
        picture.Draw(failed, whole, whole);
        // With a failure at row 5, rows 0 to 4 show the picture and rows 5 to 11 keep what was
        // there.
        for (int y = 0; y < 12; ++y)
            EXPECT_EQ(failed.Pixel(4, y), y < failingRow ? TestGraphic::PixelAt(4, y) : kUnder) << y;
        PixelBuffer again(10, 12, kUnder);
        picture.Draw(again, whole, whole);
        // The second decode proves that the incomplete drawing was not kept as if it were whole.
        EXPECT_EQ(picture.Decodes(), 2);
        for (int y = 0; y < 12; ++y) EXPECT_EQ(again.Pixel(4, y), TestGraphic::PixelAt(4, y)) << y;
        picture.Draw(again, whole, whole);
        EXPECT_EQ(picture.Decodes(), 2) << "a finished drawing is kept";
    }
}

TEST(PixelBuffer, FillAroundLeavesOnlyTheKeptAreaAsItWas) {
    // The areas lie inside, span the full width, stick out on the left and below, cover the whole
    // buffer, are empty, and lie outside. For the last two nothing is kept, so the fill reaches
    // every pixel.
    const TRect kept[] = {Rect(3, 2, 8, 6),  Rect(0, 0, 10, 3), Rect(-4, 5, 4, 20),
                          Rect(0, 0, 10, 8), Rect(2, 2, 2, 6),  Rect(20, 20, 30, 30)};
    for (const TRect& area : kept) {
        SCOPED_TRACE(::testing::Message() << area);
        PixelBuffer buffer(10, 8, background);
        buffer.FillAround(area, 7);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool inside = x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom;
                ASSERT_EQ(buffer.Pixel(x, y), inside ? background : 7u) << x << ", " << y;
            }
    }
}

TEST(TImagePaint, DrawsARealBitmapPixelForPixelAtNaturalSize) {
    TBitmap bitmap;
    bitmap.LoadFromFile(TOLVEX_FIXTURES "/images/rgb24.bmp");
    const PixelBuffer pixels = bitmap.ToPixels();
    // The positions below are worked out from 13 by 5, so another size of the fixture must stop
    // the test here.
    ASSERT_EQ(pixels.Width(), 13);
    ASSERT_EQ(pixels.Height(), 5);
    TImage image;
    image.Picture().Assign(bitmap);
    image.SetCenter(true);
    image.SetBounds(3, 2, 20, 10);  // picture at (3 + 7 div 2, 2 + 5 div 2) = (6, 4)
    PixelBuffer buffer(30, 20, background);
    image.Paint(buffer, Rect(0, 0, 17, 20));  // the clip cuts the picture's last two columns
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // The columns run from 6 to 16, since the clip ends at 17 before the picture does at 6
            // + 13 = 19; the rows run from 4 to 4 + 5 = 9, exclusive.
            const bool inside = x >= 6 && x < 17 && y >= 4 && y < 9;
            EXPECT_EQ(buffer.Pixel(x, y), inside ? pixels.Pixel(x - 6, y - 4) : background) << x << ", " << y;
        }
}

}  // namespace

namespace {

// A picture whose reader, as HEIF's, decodes at its own size whatever the drawn size;
// its copies count their decodes together.
class NaturalSizeGraphic : public TGraphic {
public:
    NaturalSizeGraphic(int width, int height, std::shared_ptr<int> decodes)
        : width_(width), height_(height), decodes_(std::move(decodes)) {}
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    // The two sizes asked for are ignored. The sink is told the picture's own size and answers
    // with the part of it that it needs; only those rows and columns are made.
    void Decode(RowSink& sink, int, int) const override {
        ++*decodes_;
        const TRect needed = sink.Begin(width_, height_, RowFormat(4));
        // An empty area may have a negative width, which as a size_t would become an enormous
        // length.
        std::vector<uint32_t> row(static_cast<size_t>(std::max(needed.Width(), 0)));
        for (int y = needed.Top; y < needed.Bottom && !sink.Done(); ++y) {
            for (int x = needed.Left; x < needed.Right; ++x)
                row[static_cast<size_t>(x - needed.Left)] = TestGraphic::PixelAt(x * 5, y * 3);
            // One buffer serves all rows, so the sink must be finished with these bytes when the
            // call returns.
            sink.PushRow(reinterpret_cast<const uint8_t*>(row.data()));
        }
    }
    // A clone gets the same counter, so a decode by any copy shows in one number.
    std::unique_ptr<TGraphic> Clone() const override {
        return std::make_unique<NaturalSizeGraphic>(width_, height_, decodes_);
    }
    void LoadFromFile(const std::string&) override {}
    void Clear() override {}

private:
    int width_, height_;
    std::shared_ptr<int> decodes_;
};

}  // namespace

// Copies of one picture prepared together, each for its own areas (smaller, larger
// and cut off on the left and top, squeezed): one decode, and each copy draws
// exactly what it draws prepared alone.
TEST(Graphic, CopiesPreparedTogetherDecodeOnceAndDrawAsEachAlone) {
    // Of the picture of 60 by 40 these are the full size, half of it, double and 30 by 70. The
    // doubled one starts at (-20, -10) and shows columns 0 to 49, which are the picture's columns
    // 10 to 34, so the parts needed differ as well as the sizes.
    const struct {
        TRect destination;
        TRect visible;
    } layouts[] = {
        {Rect(0, 0, 60, 40), Rect(0, 0, 60, 40)},
        {Rect(10, 10, 40, 30), Rect(10, 10, 40, 30)},
        {Rect(-20, -10, 100, 70), Rect(0, 0, 50, 40)},
        {Rect(5, 5, 35, 75), Rect(12, 21, 35, 75)},
    };
    const auto together = std::make_shared<int>(0);
    const NaturalSizeGraphic picture(60, 40, together);
    std::vector<std::unique_ptr<TGraphic>> copies;
    std::vector<TGraphic::Drawing> drawings;
    for (const auto& layout : layouts) {
        copies.push_back(picture.Clone());
        // The drawing points at the copy, which copies owns. Growing that vector moves only the
        // owning pointers, not the graphics, so the earlier addresses stay valid.
        drawings.push_back({copies.back().get(), layout.destination, layout.visible});
    }
    TGraphic::PrepareTogether(drawings);
    EXPECT_EQ(*together, 1);
    for (size_t i = 0; i < copies.size(); ++i) {
        SCOPED_TRACE(i);
        PixelBuffer drawn(100, 80, background);
        copies[i]->Draw(drawn, layouts[i].destination, layouts[i].visible);
        // The reference has a counter of its own, so that its decode does not spoil the count of
        // the copies.
        const auto alone = std::make_shared<int>(0);
        NaturalSizeGraphic single(60, 40, alone);
        PixelBuffer expected(100, 80, background);
        single.Draw(expected, layouts[i].destination, layouts[i].visible);
        EXPECT_EQ(*alone, 1);
        int wrong = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
                if (drawn.Pixel(x, y) != expected.Pixel(x, y) && ++wrong <= 3)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ")";
        EXPECT_EQ(wrong, 0);
        // Two empty buffers would also be equal; this makes sure that something was drawn at the
        // visible corner.
        EXPECT_NE(drawn.Pixel(layouts[i].visible.Left, layouts[i].visible.Top), background);
    }
    EXPECT_EQ(*together, 1) << "drawn as prepared, not decoded again";
}
