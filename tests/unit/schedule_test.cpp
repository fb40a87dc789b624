// The slideshow's schedule with a fake clock: ticks at their due times, late
// pictures, the cross-fade, motion, reading the next tick, the place and input.
#include "show/Schedule.h"
#include "picture/Blend.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

const TRect kScreen = Rect(0, 0, 800, 600);

// The window's side: carries out what the schedule asks and numbers its pictures.
class FakeWindow {
public:
    explicit FakeWindow(int interval, int fade = 0, std::vector<TRect> monitors = {kScreen})
        : schedule(interval, fade, monitors), monitors_(monitors.size()) {}

    // Runs the actions the schedule asks for at `now`, as the window does after each event.
    void Act(uint64_t now, bool keepSecondMonitor = false) {
        if (schedule.ShowDue(now)) {
            std::vector<std::optional<ShownPicture>> pictures;
            for (size_t m = 0; m < monitors_; ++m) {
                if (keepSecondMonitor && m == 1) {
                    pictures.push_back(std::nullopt);
                    continue;
                }
                pictures.push_back(ShownPicture{++lastPicture, Rect(100, 0, 700, 600), kScreen, path});
            }
            schedule.Shown(now, pictures, true);
            ++shown;
        }
        if (schedule.ReadDue()) {
            schedule.ReadingStarted();
            ++readings;
        }
        for (uint64_t picture : schedule.TakeRetired()) retired.push_back(picture);
    }
    void Start(uint64_t now) {
        schedule.Start(now);
        Act(now);
    }
    void Ready(uint64_t now) {
        schedule.PicturesReady(now);
        Act(now);
    }
    void Wake(uint64_t now) {
        schedule.Wake(now);
        Act(now);
    }
    std::vector<uint64_t> PicturesAt(uint64_t now, size_t monitor = 0) const {
        std::vector<uint64_t> pictures;
        const Frame frame = schedule.FrameAt(now);
        for (const PictureView& view : frame.monitors.at(monitor).views) pictures.push_back(view.picture);
        return pictures;
    }

    Schedule schedule;
    MotionPath path;
    uint64_t lastPicture = 0;
    int shown = 0;
    int readings = 0;
    std::vector<uint64_t> retired;

private:
    size_t monitors_;
};

TEST(Schedule, TheFirstPictureComesWhenReadyAndEachTickAtItsDueTime) {
    FakeWindow window(1000);
    EXPECT_FALSE(window.schedule.NextWake(0)) << "nothing to wait for before the start";
    window.Start(0);
    EXPECT_EQ(window.readings, 1);
    EXPECT_FALSE(window.schedule.NextWake(0)) << "the first picture waits for its reading alone";
    window.Ready(300);
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(window.PicturesAt(300), std::vector<uint64_t>{1});
    EXPECT_EQ(window.readings, 2) << "the next tick is read at once without a fade";
    EXPECT_EQ(window.schedule.NextWake(300), 1000);
    window.Ready(500);
    EXPECT_EQ(window.shown, 1) << "ready early, shown at its time";
    EXPECT_EQ(window.schedule.NextWake(500), 800);
    window.Wake(1299);
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(window.schedule.NextWake(1299), 1);
    window.Wake(1300);
    EXPECT_EQ(window.shown, 2);
    EXPECT_EQ(window.PicturesAt(1300), std::vector<uint64_t>{2});
    EXPECT_EQ(window.retired, std::vector<uint64_t>{1}) << "the replaced picture is let go of at once";
    EXPECT_EQ(window.schedule.NextWake(1300), 1000);
}

// A tick whose pictures are late is shown the moment they are ready, and the next
// tick is counted from then: the late picture stays its full time.
TEST(Schedule, ALateTickIsShownWhenReadyAndTheNextIsCountedFromThen) {
    const struct {
        uint64_t ready;  // of the second tick; due at 1000
        bool viaTickNow;
    } cases[] = {{1001, false}, {1700, false}, {5000, false}, {1999, true}, {2500, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "ready at " << c.ready << (c.viaTickNow ? ", forced tick" : ""));
        FakeWindow window(1000);
        window.Start(0);
        window.Ready(0);
        ASSERT_EQ(window.shown, 1);
        if (c.viaTickNow) {
            window.schedule.TickNow(500);
            window.Act(500);
        } else {
            window.Wake(1000);
        }
        EXPECT_EQ(window.shown, 1);
        EXPECT_FALSE(window.schedule.NextWake(1000)) << "no tick to wait for: the pictures are";
        window.Ready(c.ready);
        EXPECT_EQ(window.shown, 2) << "shown the moment ready, with no further tick";
        EXPECT_EQ(window.schedule.NextWake(c.ready), 1000);
        window.Ready(c.ready + 10);
        window.Wake(c.ready + 999);
        EXPECT_EQ(window.shown, 2) << "not replaced almost at once";
        window.Wake(c.ready + 1000);
        EXPECT_EQ(window.shown, 3);
    }
}

// The fade's weights by the clock, its frames at 10 ms, the last frame the new
// picture alone; then no frame timer, the outgoing picture let go of, and the
// next tick read.
TEST(Schedule, AFadeRunsByTheClockThenStopsItsFramesAndReadsTheNextTick) {
    FakeWindow window(2000, 500);
    window.Start(0);
    window.Ready(0);
    EXPECT_FALSE(window.schedule.Fading()) << "no fade into the first picture";
    EXPECT_EQ(window.PicturesAt(0), std::vector<uint64_t>{1});
    EXPECT_EQ(window.schedule.FrameAt(0).monitors[0].views[0].opacity, kFullWeight);
    EXPECT_FALSE(window.schedule.FrameAt(0).moving);
    window.Ready(100);
    window.Wake(2000);
    ASSERT_TRUE(window.schedule.Fading());
    EXPECT_EQ(window.readings, 2) << "nothing read while the fade runs";
    EXPECT_TRUE(window.retired.empty()) << "the outgoing picture is drawn until the fade ends";
    CrossFade expected;
    expected.Start(2000, 500);
    for (uint64_t now : {2000, 2001, 2125, 2250, 2499}) {
        const Frame frame = window.schedule.FrameAt(now);
        ASSERT_EQ(frame.monitors.size(), 1u);
        const std::vector<PictureView>& views = frame.monitors[0].views;
        ASSERT_EQ(views.size(), 2u) << now;
        EXPECT_EQ(views[0].picture, 1u);
        EXPECT_EQ(views[0].opacity, kFullWeight);
        EXPECT_EQ(views[1].picture, 2u);
        EXPECT_EQ(views[1].opacity, expected.Weight(now)) << now;
        EXPECT_TRUE(frame.moving);
        EXPECT_EQ(window.schedule.NextWake(now), Schedule::kFadeFramePeriod);
    }
    // Over, even before the window wakes: the new picture alone.
    const Frame last = window.schedule.FrameAt(2500);
    ASSERT_EQ(last.monitors[0].views.size(), 1u);
    EXPECT_EQ(last.monitors[0].views[0].picture, 2u);
    EXPECT_EQ(last.monitors[0].views[0].opacity, kFullWeight);
    EXPECT_FALSE(last.moving);
    window.Wake(2503);
    EXPECT_FALSE(window.schedule.Fading());
    EXPECT_EQ(window.retired, std::vector<uint64_t>{1});
    EXPECT_EQ(window.readings, 3);
    EXPECT_EQ(window.schedule.NextWake(2503), 1497) << "no frame timer once the fade is over, only the due tick";
}

TEST(Schedule, NoFadeWhereTheWindowIsNotOnScreenOrNothingWasShownBefore) {
    Schedule schedule(1000, 400, {kScreen});
    schedule.Start(0);
    schedule.ReadingStarted();
    schedule.PicturesReady(0);
    schedule.Shown(0, {std::nullopt}, true);  // a missing file: nothing on screen yet
    EXPECT_FALSE(schedule.Fading());
    schedule.ReadingStarted();
    schedule.PicturesReady(10);
    ASSERT_TRUE(schedule.ShowDue(1000));
    schedule.Shown(1000, {ShownPicture{1, kScreen, kScreen, {}}}, true);
    EXPECT_FALSE(schedule.Fading()) << "the first picture comes at once";
    schedule.ReadingStarted();
    schedule.PicturesReady(1100);
    schedule.Shown(2000, {ShownPicture{2, kScreen, kScreen, {}}}, false);
    EXPECT_FALSE(schedule.Fading()) << "a hidden window does not fade";
    EXPECT_TRUE(schedule.ReadDue());
}

// Input ends the run in every state: nothing is read or shown afterwards, no timer
// is needed and no place is written by the schedule.
TEST(Schedule, InputEndsTheRunInEveryState) {
    struct State {
        const char* name;
        void (*reach)(FakeWindow&);
    };
    const State states[] = {
        {"before the start", [](FakeWindow&) {}},
        {"reading the first tick", [](FakeWindow& w) { w.Start(0); }},
        {"showing, next tick being read",
         [](FakeWindow& w) {
             w.Start(0);
             w.Ready(0);
         }},
        {"showing, next tick ready",
         [](FakeWindow& w) {
             w.Start(0);
             w.Ready(0);
             w.Ready(10);
         }},
        {"fading",
         [](FakeWindow& w) {
             w.Start(0);
             w.Ready(0);
             w.Ready(10);
             w.Wake(1000);
         }},
        {"late",
         [](FakeWindow& w) {
             w.Start(0);
             w.Ready(0);
             w.Wake(1000);
         }},
        {"moving",
         [](FakeWindow& w) {
             w.path = PlanMotion(store::moStrong, 0, 1, Rect(100, 0, 700, 600), kScreen);
             w.Start(0);
             w.Ready(0);
         }},
        {"stopped",
         [](FakeWindow& w) {
             w.Start(0);
             w.Ready(0);
             w.Ready(10);
             w.schedule.Failed();
         }},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        FakeWindow window(1000, 300);
        state.reach(window);
        const int shown = window.shown, readings = window.readings;
        window.schedule.End();
        EXPECT_TRUE(window.schedule.Ended());
        EXPECT_FALSE(window.schedule.NextWake(1100));
        for (uint64_t now : {1100, 2500, 100000}) {
            window.schedule.PicturesReady(now);
            window.schedule.TickNow(now);
            window.Wake(now);
            window.schedule.Start(now);
            window.Act(now);
            EXPECT_FALSE(window.schedule.PlaceDue(now, 0));
        }
        EXPECT_EQ(window.shown, shown);
        EXPECT_EQ(window.readings, readings);
        EXPECT_FALSE(window.schedule.FrameAt(100000).moving);
    }
}

TEST(Schedule, AFailedTickLeavesTheScreenAsItIsAndReadsNothingMore) {
    FakeWindow window(1000);
    window.Start(0);
    window.Ready(0);
    window.Ready(10);
    window.schedule.Failed();
    EXPECT_TRUE(window.schedule.Stopped());
    window.Wake(5000);
    window.schedule.TickNow(6000);
    window.Act(6000);
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(window.readings, 2);
    EXPECT_EQ(window.PicturesAt(6000), std::vector<uint64_t>{1});
    EXPECT_FALSE(window.schedule.NextWake(6000));
}

TEST(Schedule, WithAnIntervalOf0TheFirstPictureStaysForGood) {
    FakeWindow window(0, 500);
    window.path = PlanMotion(store::moGentle, 0, 3, Rect(100, 0, 700, 600), kScreen);
    window.Start(0);
    window.Ready(40);
    EXPECT_EQ(window.shown, 1);
    EXPECT_EQ(window.readings, 1);
    window.schedule.TickNow(100000);
    window.Wake(100000);
    EXPECT_EQ(window.shown, 1);
    EXPECT_FALSE(window.schedule.NextWake(100000));
    EXPECT_FALSE(window.schedule.FrameAt(100).moving);
}

// The place is written at most once in its interval, and only when a tick was
// shown since it last was.
TEST(Schedule, ThePlaceIsWrittenAtMostOnceAMinute) {
    FakeWindow window(20000);
    window.Start(1000);
    EXPECT_FALSE(window.schedule.PlaceDue(1000, 60000)) << "nothing shown yet";
    window.Ready(1000);
    int written = 0;
    std::vector<uint64_t> writes;
    for (uint64_t now = 1000; now <= 241000; now += 500) {
        window.Ready(now);
        window.Wake(now);
        if (window.schedule.PlaceDue(now, 60000)) {
            window.schedule.PlaceWritten(now);
            writes.push_back(now);
            ++written;
        }
        EXPECT_FALSE(window.schedule.PlaceDue(now, 60000)) << now;
    }
    EXPECT_EQ(writes, (std::vector<uint64_t>{61000, 121000, 181000, 241000}));
    EXPECT_EQ(written, 4);
    window.Wake(400000);
    window.schedule.PlaceWritten(400000);
    window.Wake(500000);
    EXPECT_FALSE(window.schedule.PlaceDue(500000, 60000)) << "late: nothing shown since, nothing to write";
}

// Every picture moves over its whole time on screen, the fade out included, by the
// clock; frames come at 30 a second while it does, none once it rests.
TEST(Schedule, APictureMovesOverItsWholeTimeOnScreenThenRests) {
    FakeWindow window(3000, 1000);
    window.path = PlanMotion(store::moStrong, 0, 7, Rect(100, 0, 700, 600), kScreen);
    ASSERT_FALSE(window.path.Still());
    window.Start(0);
    window.Ready(0);
    for (uint64_t now : {0, 1000, 2000, 3999}) {
        const Frame frame = window.schedule.FrameAt(now);
        ASSERT_EQ(frame.monitors[0].views.size(), 1u);
        EXPECT_EQ(frame.monitors[0].views[0].part, PartAt(window.path, now / 4000.0)) << now;
        EXPECT_TRUE(frame.moving);
        if (now < 3000) {
            EXPECT_EQ(window.schedule.NextWake(now), Schedule::kMotionFramePeriod);
        }
    }
    // The next tick is late: the picture comes to rest at the end of its path.
    window.Wake(3000);
    const Frame resting = window.schedule.FrameAt(4000);
    EXPECT_EQ(resting.monitors[0].views[0].part, window.path.end);
    EXPECT_FALSE(resting.moving);
    EXPECT_FALSE(window.schedule.NextWake(4000));
    // Shown late, the next picture starts its own path; the outgoing one goes on along
    // its own while it fades out.
    window.path = PlanMotion(store::moStrong, 1, 7, Rect(100, 0, 700, 600), kScreen);
    window.Ready(5000);
    const Frame fading = window.schedule.FrameAt(5500);
    ASSERT_EQ(fading.monitors[0].views.size(), 2u);
    EXPECT_EQ(fading.monitors[0].views[0].part, PlanMotion(store::moStrong, 0, 7, Rect(100, 0, 700, 600), kScreen).end);
    EXPECT_EQ(fading.monitors[0].views[1].part, PartAt(window.path, 500 / 4000.0));
    EXPECT_EQ(window.schedule.NextWake(5500), Schedule::kFadeFramePeriod);
}

// Where the display paces the frames, the schedule wants them while a fade runs and
// while a picture moves, and wakes the window for nothing else than a due tick; a
// still picture wants none, whoever paces them.
TEST(Schedule, FramesPacedByTheDisplayAreWantedWhileSomethingMovesAndOnlyTicksWake) {
    const struct {
        const char* name;
        bool moving;
    } cases[] = {{"still", false}, {"moving", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindow window(3000, 1000);
        if (c.moving) window.path = PlanMotion(store::moGentle, 0, 7, Rect(100, 0, 700, 600), kScreen);
        window.Start(0);
        window.Ready(0);
        EXPECT_EQ(window.schedule.FramesWanted(0), c.moving);
        EXPECT_EQ(window.schedule.FramesWanted(2999), c.moving);
        EXPECT_EQ(window.schedule.NextWake(1000, true), 2000) << "the due tick alone";
        EXPECT_EQ(window.schedule.NextWake(1000, false), c.moving ? Schedule::kMotionFramePeriod : 2000);
        // A fade wants frames until a wake ends it, also past its time.
        window.Ready(3000);
        window.Wake(3000);
        ASSERT_TRUE(window.schedule.Fading());
        for (uint64_t now : {3000, 3500, 4000, 4100}) {
            EXPECT_TRUE(window.schedule.FramesWanted(now)) << now;
            EXPECT_EQ(window.schedule.NextWake(now, true), 6000 - static_cast<int>(now)) << now;
        }
        EXPECT_EQ(window.schedule.NextWake(3500, false), Schedule::kFadeFramePeriod);
        window.Wake(4100);
        EXPECT_FALSE(window.schedule.Fading());
        EXPECT_EQ(window.schedule.FramesWanted(4100), c.moving) << "the new picture moves on";
        // Its path ends with its time on screen, the next tick late.
        window.Wake(7000);
        EXPECT_FALSE(window.schedule.FramesWanted(7000));
        EXPECT_FALSE(window.schedule.NextWake(7000, true)) << "late: the pictures' reading wakes the window";
        window.schedule.End();
        EXPECT_FALSE(window.schedule.FramesWanted(7000));
    }
}

// Each monitor shows its own pictures; a monitor whose file is missing keeps its
// picture, which is neither faded nor let go of.
TEST(Schedule, AMonitorWithoutANewPictureKeepsItsOwn) {
    FakeWindow window(1000, 200, {Rect(0, 0, 800, 600), Rect(800, 0, 1400, 800)});
    window.Start(0);
    window.Ready(0);
    EXPECT_EQ(window.PicturesAt(0, 0), std::vector<uint64_t>{1});
    EXPECT_EQ(window.PicturesAt(0, 1), std::vector<uint64_t>{2});
    EXPECT_EQ(window.schedule.FrameAt(0).monitors[1].area, Rect(800, 0, 1400, 800));
    window.schedule.PicturesReady(10);
    window.schedule.Wake(1000);
    window.Act(1000, true);
    EXPECT_EQ(window.PicturesAt(1100, 0), (std::vector<uint64_t>{1, 3}));
    EXPECT_EQ(window.PicturesAt(1100, 1), std::vector<uint64_t>{2});
    window.Wake(1200);
    EXPECT_EQ(window.retired, std::vector<uint64_t>{1});
    EXPECT_EQ(window.PicturesAt(1200, 1), std::vector<uint64_t>{2});
}

}  // namespace
