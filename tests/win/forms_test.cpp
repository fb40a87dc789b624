// The form layer under Wine: window messages reach the handlers, errors raised in
// handlers are reported and the loop goes on, timers tick in the loop.
#include "vcl/Forms.h"
#include "base/Events.h"
#include "base/SysUtils.h"
#include "picture/PixelBuffer.h"
#include "vcl/Timer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

// Runs the loop until the condition holds or a generous deadline passes.
bool waitFor(const std::function<bool()>& condition, int seconds = 10) {
    // The deadline is part of the condition that stops the loop, so it takes effect only when the
    // loop gets round to testing it; a test whose own events may fail to come needs another timer
    // to wake the loop. The condition is asked once more for the result and must therefore bear
    // being called repeatedly.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    Application.RunLoopUntil([&] { return condition() || std::chrono::steady_clock::now() > deadline; });
    return condition();
}

class CapturedErrors {
public:
    // The reporter holds this object's address, so the object must stay where it is while
    // installed. messages is declared before previous_ and thus exists before the reporter can be
    // called.
    CapturedErrors() : previous_(SetErrorReporter([this](const std::string& m) { messages.push_back(m); })) {}
    // Puts back whatever reporter was there before, so nested captures have to end in the reverse
    // order of their making.
    ~CapturedErrors() { SetErrorReporter(previous_); }
    std::vector<std::string> messages;

private:
    ErrorReporter previous_;
};

TEST(Application, DefaultTitleIsTheExeNameCapitalised) {
    // Ties the test to the name of its own executable.
    EXPECT_EQ(Application.Title(), "Tolvex_win_tests");
    EXPECT_NE(Application.Handle(), nullptr);
    EXPECT_FALSE(IsWindowVisible(Application.Handle()));
}

TEST(Timer, TicksInTheLoopAndStopsAtIntervalZero) {
    TTimer timer;
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    timer.SetInterval(20);
    ASSERT_TRUE(waitFor([&] { return ticks >= 3; }));
    timer.SetInterval(0);
    // Taken right after the stop, so a tick still delivered later would show as a difference.
    const int stoppedAt = ticks;
    TTimer witness;  // lets the loop run a while with the first timer stopped
    int witnessTicks = 0;
    witness.OnTimer = [&] { ++witnessTicks; };
    witness.SetInterval(30);
    // Five ticks of 30 ms give the stopped timer about 150 ms, enough for some seven ticks of its
    // old 20 ms interval.
    ASSERT_TRUE(waitFor([&] { return witnessTicks >= 5; }));
    EXPECT_EQ(ticks, stoppedAt);
}

TEST(Timer, ADefaultTimerIsEnabledAndTicksEverySecond) {
    TTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 1000);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    TTimer witness;  // wakes the loop, so that the deadline ends the wait if need be
    witness.SetInterval(100);
    // Two ticks take about two seconds, well inside the ten that waitFor allows.
    EXPECT_TRUE(waitFor([&] { return ticks >= 2; }));
}

TEST(Timer, ADisabledTimerDoesNotTick) {
    TTimer timer;
    timer.SetEnabled(false);
    int ticks = 0;
    timer.OnTimer = [&] { ++ticks; };
    // Setting an interval must not start a disabled timer. It would have ticked about eight times
    // during the witness's four ticks of 20 ms.
    timer.SetInterval(10);
    TTimer witness;
    int witnessTicks = 0;
    witness.OnTimer = [&] { ++witnessTicks; };
    witness.SetInterval(20);
    ASSERT_TRUE(waitFor([&] { return witnessTicks >= 4; }));
    EXPECT_EQ(ticks, 0);
    timer.SetEnabled(true);
    // The interval set while the timer was disabled must count once it is enabled.
    EXPECT_TRUE(waitFor([&] { return ticks >= 1; }));
}

TEST(Events, AnErrorInAHandlerIsReportedAndTheRestSkipped) {
    CapturedErrors errors;
    TTimer timer;
    int ticks = 0, after = 0;
    timer.OnTimer = [&] {
        ++ticks;
        // Leaves the handler before after is raised, so after stays one behind ticks for good.
        // Ticks 2 and 3 show that the timer goes on after the error.
        if (ticks == 1) throw EConvertError("'red' は整数ではありません");
        ++after;
    };
    timer.SetInterval(10);
    ASSERT_TRUE(waitFor([&] { return ticks >= 3; }));
    // Stopped before the counts are compared.
    timer.SetInterval(0);
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "'red' は整数ではありません");
    EXPECT_EQ(after, ticks - 1);
}

// Without a border the client area starts at the window's corner, and the red background gives the
// painting test a known colour.
class KeyForm : public TForm {
public:
    KeyForm() {
        SetBorderStyle(bsNone);
        SetBounds(10, 10, 200, 100);
        SetColor(clRed);
    }
};

TEST(Form, KeyAndMouseMessagesReachTheEvents) {
    KeyForm form;
    std::vector<WORD> keys;
    std::vector<std::pair<int, int>> moves;
    form.OnKeyDown = [&](WORD& key, TShiftState) { keys.push_back(key); };
    form.OnMouseMove = [&](TShiftState, int x, int y) { moves.push_back({x, y}); };
    form.Show();
    // Posted, not sent, so the messages pass through the queue and the loop that waitFor runs.
    PostMessageW(form.Handle(), WM_KEYDOWN, 'A', 0);
    PostMessageW(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 7));
    ASSERT_TRUE(waitFor([&] { return !keys.empty() && !moves.empty(); }));
    EXPECT_EQ(keys[0], 'A');
    EXPECT_EQ(moves[0], std::make_pair(5, 7));
}

TEST(Form, MouseMovesOverAGraphicChildArriveInItsOwnCoordinates) {
    KeyForm form;
    std::vector<std::pair<int, int>> formMoves, childMoves;
    form.OnMouseMove = [&](TShiftState, int x, int y) { formMoves.push_back({x, y}); };
    TGraphicChild child;
    child.BoundsRect = [] { return Rect(50, 20, 150, 80); };
    child.Visible = [] { return true; };
    child.OnMouseMove = [&](TShiftState, int x, int y) { childMoves.push_back({x, y}); };
    form.AddGraphicChild(child);
    form.Show();
    // The point lies inside the child at (50, 20), so the child should see (60 - 50, 25 - 20) =
    // (10, 5). The next one, at (10, 10), is outside it and belongs to the form.
    PostMessageW(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(60, 25));
    PostMessageW(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(10, 10));
    ASSERT_TRUE(waitFor([&] { return !formMoves.empty() && !childMoves.empty(); }));
    EXPECT_EQ(childMoves[0], std::make_pair(10, 5));
    // Being the form's first entry, this also shows that the move over the child was not given to
    // the form as well.
    EXPECT_EQ(formMoves[0], std::make_pair(10, 10));
}

// A child's opaque area is left to the child; everything else gets the form's
// colour before the children paint.
TEST(Form, PaintToFillsAroundTheLargestAreaAChildCoversOpaquely) {
    KeyForm form;  // red
    // The rectangle and the pixel are captured by value, because the child's functions are called
    // long after the arguments are gone.
    const auto paintedChild = [](TRect opaque, uint32_t pixel) {
        TGraphicChild child;
        child.BoundsRect = [opaque] { return opaque; };
        child.Visible = [] { return true; };
        child.Paint = [opaque, pixel](PixelBuffer& target, const TRect&) { target.Fill(opaque, pixel); };
        child.OpaqueArea = [opaque](const PixelBuffer&, const TRect&) { return opaque; };
        return child;
    };
    // Covers 50 x 30 = 1500 pixels against 5 x 20 = 100 for the next child, whose rows 10 to 19
    // stick out above this one.
    form.AddGraphicChild(paintedChild(Rect(10, 20, 60, 50), 0x0000FF));
    form.AddGraphicChild(paintedChild(Rect(50, 10, 55, 30), 0x00FF00));  // smaller, over the first
    // The starting colour is none of the three expected ones, so a pixel that nobody painted is
    // found.
    PixelBuffer target(80, 60, 0x123456);
    form.PaintTo(target);
    int wrong = 0;
    for (int y = 0; y < target.Height(); ++y)
        for (int x = 0; x < target.Width(); ++x) {
            uint32_t expected = 0xFF0000;
            if (x >= 10 && x < 60 && y >= 20 && y < 50) expected = 0x0000FF;
            // Tested last because the second child paints over the first where they overlap.
            if (x >= 50 && x < 55 && y >= 10 && y < 30) expected = 0x00FF00;
            // Every wrong pixel is counted, but only the first three are written out.
            if (target.Pixel(x, y) != expected && ++wrong <= 3)
                ADD_FAILURE() << x << ", " << y << ": " << std::hex << target.Pixel(x, y);
        }
    EXPECT_EQ(wrong, 0);
}

TEST(Form, CloseQueryCanRefuseAndCloseHidesANonMainForm) {
    KeyForm form;
    bool allow = false;
    int closes = 0;
    form.OnCloseQuery = [&](bool& canClose) { canClose = allow; };
    form.OnClose = [&](TCloseAction&) { ++closes; };
    form.Show();
    // SendMessageW returns only after the message has been handled, so the results can be checked
    // without running the loop.
    SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(form.Handle()));
    EXPECT_EQ(closes, 0);
    allow = true;
    SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
    // The form is hidden, not destroyed: its handle still has to be valid here.
    EXPECT_FALSE(IsWindowVisible(form.Handle()));
    EXPECT_EQ(closes, 1);
}

TEST(Form, MaximizedBorderlessFormCoversTheScreen) {
    KeyForm form;
    form.SetWindowState(wsMaximized);
    form.Show();
    RECT rect{};
    GetWindowRect(form.Handle(), &rect);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    // The right and bottom edges lie just outside the window, so they equal the screen's width and
    // height exactly.
    EXPECT_EQ(rect.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(rect.bottom, GetSystemMetrics(SM_CYSCREEN));
}

}  // namespace
