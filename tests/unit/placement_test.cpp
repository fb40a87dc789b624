#include "show/Placement.h"
#include "show/Dealing.h"
#include "tests/unit/TestGraphic.h"

#include <gtest/gtest.h>

namespace {

// The slideshow's picture control as the window makes it, in a client area.
struct Stage {
    Stage(int clientWidth, int clientHeight) {
        image.SetCenter(true);
        image.SetParentClientSize(clientWidth, clientHeight);
    }
    void Show(int pictureWidth, int pictureHeight, int mode) {
        image.Picture().Assign(TestGraphic(pictureWidth, pictureHeight));
        LayoutPicture(image, mode);
    }
    TImage image;
};

struct PlacementCase {
    const char* what;
    int mode;
    int pictureWidth, pictureHeight;
    int clientWidth, clientHeight;
    int left, top, width, height;
    TAlign align;
    bool stretch;
};

TEST(LayoutPicture, PlacesEachPictureByTheSizeMode) {
    const PlacementCase cases[] = {
        {"4:3 landscape", 2, 800, 600, 1024, 768, 0, 0, 1024, 768, alNone, true},
        {"large 4:3 landscape", 2, 4000, 3000, 1024, 768, 0, 0, 1024, 768, alNone, true},
        {"3:2 landscape, height cut", 2, 1500, 1000, 1024, 768, 0, 43, 1024, 682, alNone, true},
        {"landscape overflowing", 2, 1000, 900, 1024, 768, 0, -76, 1024, 921, alNone, true},
        {"portrait", 2, 480, 640, 1024, 768, 224, 0, 576, 768, alNone, true},
        {"square", 2, 500, 500, 1024, 768, 128, 0, 768, 768, alNone, true},
        {"small landscape enlarged", 2, 100, 50, 1024, 768, 0, 128, 1024, 512, alNone, true},
        {"narrow portrait, width cut", 2, 7, 240, 640, 480, 313, 0, 13, 480, alNone, true},
        {"portrait in a portrait window", 2, 600, 800, 300, 200, 75, 0, 150, 200, alNone, true},
        {"empty picture", 2, 0, 0, 1024, 768, 512, 384, 0, 0, alNone, false},
        {"empty picture, odd client", 2, 0, 0, 1023, 767, 511, 383, 0, 0, alNone, false},
        {"natural size", 0, 1500, 1000, 1024, 768, 0, 0, 1024, 768, alClient, false},
        {"natural size, small", 0, 10, 10, 1024, 768, 0, 0, 1024, 768, alClient, false},
        {"fill window", 1, 1500, 1000, 1024, 768, 0, 0, 1024, 768, alClient, true},
        {"fill window, portrait", 1, 480, 640, 1024, 768, 0, 0, 1024, 768, alClient, true},
        {"mode 3 as natural size", 3, 1500, 1000, 1024, 768, 0, 0, 1024, 768, alClient, false},
        {"mode -1 as natural size", -1, 1500, 1000, 1024, 768, 0, 0, 1024, 768, alClient, false},
    };
    for (const PlacementCase& c : cases) {
        Stage stage(c.clientWidth, c.clientHeight);
        stage.Show(c.pictureWidth, c.pictureHeight, c.mode);
        const TImage& image = stage.image;
        EXPECT_EQ(image.Left(), c.left) << c.what;
        EXPECT_EQ(image.Top(), c.top) << c.what;
        EXPECT_EQ(image.Width(), c.width) << c.what;
        EXPECT_EQ(image.Height(), c.height) << c.what;
        EXPECT_EQ(image.Align(), c.align) << c.what;
        EXPECT_EQ(image.Stretch(), c.stretch) << c.what;
    }
}

// Each picture is laid out from its own natural size, not from the previous one's
// placement.
TEST(LayoutPicture, LaysOutEachNewPictureFromItsNaturalSize) {
    for (int mode : {0, 1, 2}) {
        Stage stage(1024, 768);
        stage.Show(1500, 1000, mode);
        stage.Show(480, 640, mode);
        if (mode == 2) {
            EXPECT_EQ(stage.image.BoundsRect(), Rect(224, 0, 800, 768));
        } else {
            EXPECT_EQ(stage.image.BoundsRect(), Rect(0, 0, 1024, 768)) << mode;
        }
        EXPECT_FALSE(stage.image.AutoSize()) << mode;
    }
}

TEST(LayoutPicture, EmptyPictureAfterAStretchedOneKeepsStretching) {
    Stage stage(1024, 768);
    stage.Show(1500, 1000, 2);
    stage.image.Picture().Assign(nullptr);
    LayoutPicture(stage.image, 2);
    EXPECT_EQ(stage.image.BoundsRect(), Rect(512, 384, 512, 384));
    EXPECT_TRUE(stage.image.Stretch());
}

TEST(LayoutPicture, NaturalSizeAndFillWindowFollowTheClientArea) {
    for (int mode : {0, 1}) {
        Stage stage(1024, 768);
        stage.Show(300, 200, mode);
        stage.image.SetParentClientSize(640, 480);
        EXPECT_EQ(stage.image.BoundsRect(), Rect(0, 0, 640, 480)) << mode;
    }
}

TEST(ScaleToFit, CutsTheComputedSideTowardZero) {
    struct Case {
        int width, height, target, scaledWidth, scaledHeight;
    };
    const Case cases[] = {
        {1500, 1000, 1024, 1024, 682},  // 682.67
        {7, 240, 480, 13, 480},         // exactly 14 in whole numbers, just under in extended precision
        {1000, 900, 1024, 1024, 921},   // 921.6
        {480, 640, 768, 576, 768},     {300, 300, 17, 17, 17}, {3, 1, 100, 100, 33},  // 33.33
        {2, 3, 100, 66, 100},                                                         // 66.67
        {5, 0, 100, 100, 0},           {1, 1000, 999, 0, 999},                        // 0.999
    };
    for (const Case& c : cases) {
        TImage control;
        control.SetBounds(10, 20, c.width, c.height);
        EXPECT_TRUE(ScaleToFit(control, c.target));
        EXPECT_EQ(control.Width(), c.scaledWidth) << c.width << "x" << c.height << " to " << c.target;
        EXPECT_EQ(control.Height(), c.scaledHeight) << c.width << "x" << c.height << " to " << c.target;
        EXPECT_EQ(control.Left(), 10);
        EXPECT_EQ(control.Top(), 20);
        EXPECT_TRUE(control.Stretch());
    }
}

TEST(ScaleToFit, FailsWithoutChangeOnAControlOfWidthZero) {
    for (int height : {0, 50}) {
        TImage control;
        control.SetBounds(3, 4, 0, height);
        EXPECT_FALSE(ScaleToFit(control, 768));
        EXPECT_EQ(control.BoundsRect(), Rect(3, 4, 3, 4 + height));
        EXPECT_FALSE(control.Stretch());
    }
}

// A window over two monitors: each monitor's control is laid out in its own area,
// by its width and height, centred in it, and paints nowhere else.
TEST(LayoutPictureIn, PlacesEachMonitorsPictureInThatMonitorOnly) {
    const TRect primary = Rect(0, 0, 1024, 768);
    const TRect portraitRight = Rect(1024, 0, 1792, 1024);
    const TRect portraitLeftAbove = Rect(-768, -256, 0, 768);
    struct Case {
        const char* what;
        TRect second;    // the other monitor, virtual-screen coordinates
        bool onPrimary;  // which monitor the picture is laid out on
        int mode;
        int pictureWidth, pictureHeight;
        TRect picture;  // where it lands, window client coordinates
    };
    const Case cases[] = {
        {"landscape on the portrait monitor", portraitRight, false, 2, 1600, 1200, Rect(1024, 224, 1792, 800)},
        {"portrait on the portrait monitor", portraitRight, false, 2, 512, 1024, Rect(1152, 0, 1664, 1024)},
        {"fill the portrait monitor", portraitRight, false, 1, 1600, 1200, Rect(1024, 0, 1792, 1024)},
        {"natural size, larger than the monitor", portraitRight, false, 0, 2000, 1500, Rect(408, -238, 2408, 1262)},
        {"overflowing the primary", portraitRight, true, 2, 1000, 900, Rect(0, -76, 1024, 845)},
        {"landscape on a monitor left of and above", portraitLeftAbove, false, 2, 1600, 1200, Rect(0, 224, 768, 800)},
        {"portrait on the primary right of it", portraitLeftAbove, true, 2, 512, 1024, Rect(1088, 256, 1472, 1024)},
        {"natural size on that primary", portraitLeftAbove, true, 0, 2000, 1500, Rect(280, -110, 2280, 1390)},
        {"fill the monitor left of and above", portraitLeftAbove, false, 1, 100, 50, Rect(0, 0, 768, 1024)},
        {"mode 3 as natural size", portraitLeftAbove, true, 3, 100, 50, Rect(1230, 615, 1330, 665)},
    };
    for (const Case& c : cases) {
        const std::vector<MonitorArea> monitors{{primary, true}, {c.second, false}};
        const TRect screen = VirtualScreen(monitors);
        const TRect area = ClientArea(c.onPrimary ? primary : c.second, screen);
        TImage image;
        image.SetCenter(true);
        image.Picture().Assign(TestGraphic(c.pictureWidth, c.pictureHeight));
        LayoutPictureIn(image, area, c.mode);

        const TRect local = image.PictureRect();
        EXPECT_EQ(Rect(local.Left + area.Left, local.Top + area.Top, local.Right + area.Left, local.Bottom + area.Top),
                  c.picture)
            << c.what;
        const TRect seen = Rect(std::max(c.picture.Left, area.Left), std::max(c.picture.Top, area.Top),
                                std::min(c.picture.Right, area.Right), std::min(c.picture.Bottom, area.Bottom));
        // Modes other than 2 align the control to the whole area.
        EXPECT_EQ(SeenBounds(image), c.mode == 2 ? seen : area) << c.what;

        PixelBuffer window(screen.Width(), screen.Height(), 0);
        PaintInArea(image, window, Rect(0, 0, window.Width(), window.Height()));
        int wrong = 0;
        for (int y = 0; y < window.Height(); y += 7)
            for (int x = 0; x < window.Width(); x += 7) {
                const bool inside = x >= seen.Left && x < seen.Right && y >= seen.Top && y < seen.Bottom;
                if ((window.Pixel(x, y) != 0) != inside) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

}  // namespace
