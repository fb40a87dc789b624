// Dealing pictures to monitors: the order the monitors take them in, the positions
// each tick deals, and the swap onto monitors of the pictures' shape.
#include "show/Dealing.h"
#include "tests/unit/TestGraphic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string names(const std::vector<MonitorArea>& monitors) {
    std::string text;
    for (const MonitorArea& monitor : monitors) {
        if (!text.empty()) text += " ";
        text += std::to_string(monitor.bounds.Left) + "," + std::to_string(monitor.bounds.Top);
    }
    return text;
}

TEST(DealingOrder, ThePrimaryFirstThenLeftToRightThenTopToBottom) {
    struct Case {
        const char* what;
        std::vector<MonitorArea> monitors;
        const char* order;
    };
    const Case cases[] = {
        {"one", {{Rect(0, 0, 1024, 768), true}}, "0,0"},
        {"portrait right of the primary",
         {{Rect(1024, 0, 1792, 1024), false}, {Rect(0, 0, 1024, 768), true}},
         "0,0 1024,0"},
        {"left of and above the primary, negative coordinates",
         {{Rect(1024, 0, 1792, 1024), false},
          {Rect(0, -1080, 1920, 0), false},
          {Rect(0, 0, 1024, 768), true},
          {Rect(-1280, 0, 0, 1024), false}},
         "0,0 -1280,0 0,-1080 1024,0"},
        {"one above another on the right",
         {{Rect(1024, 500, 2048, 1268), false}, {Rect(1024, -268, 2048, 500), false}, {Rect(0, 0, 1024, 768), true}},
         "0,0 1024,-268 1024,500"},
        {"the primary not leftmost",
         {{Rect(-2560, 0, -1280, 1024), false}, {Rect(0, 0, 1024, 768), true}, {Rect(-1280, 0, 0, 1024), false}},
         "0,0 -2560,0 -1280,0"},
    };
    for (const Case& c : cases) EXPECT_EQ(names(DealingOrder(c.monitors)), c.order) << c.what;
}

TEST(DealingOrder, TheWindowSpansEveryMonitorAndEachAreaIsInItsClientCoordinates) {
    const std::vector<MonitorArea> monitors{
        {Rect(0, 0, 1024, 768), true}, {Rect(-768, -256, 0, 768), false}, {Rect(1024, 0, 1792, 1024), false}};
    const TRect screen = VirtualScreen(monitors);
    EXPECT_EQ(screen, Rect(-768, -256, 1792, 1024));
    EXPECT_EQ(ClientArea(monitors[0].bounds, screen), Rect(768, 256, 1792, 1024));
    EXPECT_EQ(ClientArea(monitors[1].bounds, screen), Rect(0, 0, 768, 1024));
    EXPECT_EQ(ClientArea(monitors[2].bounds, screen), Rect(1792, 256, 2560, 1280));
    EXPECT_EQ(VirtualScreen({{Rect(0, 0, 1024, 768), true}}), Rect(0, 0, 1024, 768));
}

TEST(DealPositions, EachTickTakesTheNextPathsInTurnAndWraps) {
    struct Case {
        int position, count, monitors;
        std::vector<int> positions;
        int next;
    };
    const Case cases[] = {
        {1, 5, 2, {1, 2}, 3},    {4, 5, 2, {4, 5}, 1}, {5, 5, 2, {5, 1}, 2},    {1, 1, 3, {1, 1, 1}, 1},
        {2, 3, 3, {2, 3, 1}, 2}, {3, 3, 2, {3, 1}, 2}, {2, 2, 3, {2, 1, 2}, 1}, {1, 7, 1, {1}, 2},
        {7, 7, 1, {7}, 1},       {1, 0, 2, {}, 1},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::to_string(c.position) + " of " + std::to_string(c.count) + " on " + std::to_string(c.monitors);
        EXPECT_EQ(DealPositions(c.position, c.count, c.monitors), c.positions) << what;
        EXPECT_EQ(NextPosition(c.position, c.count, c.monitors), c.next) << what;
    }
}

TEST(ShapeOf, WiderIsLandscapeHigherIsPortraitElseSquare) {
    EXPECT_EQ(ShapeOf(1024, 768), Shape::Landscape);
    EXPECT_EQ(ShapeOf(768, 1024), Shape::Portrait);
    EXPECT_EQ(ShapeOf(500, 500), Shape::Square);
    EXPECT_EQ(ShapeOf(0, 0), Shape::Square);
    EXPECT_EQ(ShapeOf(2, 1), Shape::Landscape);
}

TEST(MatchShapes, SwapsOnlyPicturesThatEachHaveTheOtherMonitorsShape) {
    constexpr Shape L = Shape::Landscape, P = Shape::Portrait, S = Shape::Square;
    const std::optional<Shape> none;
    struct Case {
        const char* what;
        std::vector<Shape> monitors;
        std::vector<std::optional<Shape>> pictures;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"the other way round", {L, P}, {P, L}, {1, 0}},
        {"already matching", {L, P}, {L, P}, {0, 1}},
        {"both portrait: no partner", {L, P}, {P, P}, {0, 1}},
        {"both landscape", {L, P}, {L, L}, {0, 1}},
        {"the partner keeps its picture", {L, P}, {P, none}, {0, 1}},
        {"a square picture stays", {L, P}, {S, L}, {0, 1}},
        {"a square monitor takes no part", {S, P}, {P, L}, {0, 1}},
        {"monitors of one shape", {L, L}, {P, L}, {0, 1}},
        {"three: the second and third swap", {L, P, L}, {L, L, P}, {0, 2, 1}},
        {"three: the first pair swaps, the third waits for nobody", {L, P, L}, {P, L, P}, {1, 0, 2}},
        {"three: the earliest partner", {L, L, P}, {P, P, L}, {2, 1, 0}},
        {"a portrait primary", {P, L, L}, {L, P, P}, {1, 0, 2}},
        {"one monitor", {P}, {L}, {0}},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchShapes(c.monitors, c.pictures), c.order) << c.what;
}

}  // namespace
