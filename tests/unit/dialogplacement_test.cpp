// Centring a dialog on its owner inside the work area of the owner's monitor.
#include "config/DialogCentring.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    TRect owner;
    int width, height;
    TRect workArea;
    int left, top;
};

// The primary monitor 0,0-1024,768 with a taskbar below, a second one to its right
// (1024,0-1792,1024), as the two-monitor bench arranges them.
const TRect primary = Rect(0, 0, 1024, 728);
const TRect second = Rect(1024, 0, 1792, 1024);

const Case cases[] = {
    {"centred on an owner well inside", Rect(100, 100, 500, 400), 200, 100, primary, 200, 200},
    {"odd sizes round towards the owner's top left", Rect(0, 0, 101, 51), 20, 10, primary, 40, 20},
    {"pushed right off the work area's left edge", Rect(-50, 100, 50, 300), 300, 100, primary, 0, 150},
    {"pushed up off the bottom (the taskbar)", Rect(100, 600, 500, 760), 200, 200, primary, 200, 528},
    {"a dialog larger than the area keeps its top left inside", Rect(0, 0, 1024, 768), 1200, 900, primary, 0, 0},
    {"on the second monitor it stays there", Rect(1100, 300, 1500, 600), 300, 200, second, 1150, 350},
    {"at the second monitor's left edge it is not pulled onto the primary", Rect(1000, 100, 1200, 200), 300, 100,
     second, 1024, 100},
    {"at the second monitor's right edge", Rect(1700, 900, 1790, 1020), 200, 150, second, 1592, 874},
    {"above the second monitor's top", Rect(1200, -100, 1400, 20), 100, 100, second, 1250, 0},
};

TEST(DialogPlacement, CentresOnTheOwnerInsideTheWorkAreaOfItsMonitor) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPoint origin = dialogplacement::CentredOrigin(c.owner, c.width, c.height, c.workArea);
        EXPECT_EQ(origin.X, c.left);
        EXPECT_EQ(origin.Y, c.top);
    }
}

}  // namespace
