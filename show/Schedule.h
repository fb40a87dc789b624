// The slideshow's timing as one state machine: the first picture, the ticks at
// their due times, a late tick shown the moment its pictures are ready (the next
// counted from then), the cross-fade, the motion of each picture, when the next
// tick's pictures are read, and input ending the run. It is driven by a clock
// (milliseconds of any steady clock) and the window's events, and says at each
// moment what every monitor shows; the window only carries that out.
#pragma once

#include "base/Types.h"
#include "show/Fade.h"
#include "show/Motion.h"

#include <cstdint>
#include <optional>
#include <vector>

// One picture as a monitor shows it. Each view is its picture over the monitor's
// background; its opacity blends that over what the views before it give (the
// first over the background alone), exactly as the cross-fade's weight.
struct PictureView {
    uint64_t picture = 0;  // the number the window gave the prepared picture
    TRect placed;          // where the whole picture lands, in the window's client coordinates
    TRect seen;            // the part of the window it may show in: its monitor, its control
    PicturePart part;      // the part of the picture shown in `placed`
    int opacity = 256;     // 0 .. 256 (kFullWeight)
    bool operator==(const PictureView& other) const {
        return picture == other.picture && placed == other.placed && seen == other.seen && part == other.part &&
               opacity == other.opacity;
    }
};

struct MonitorFrame {
    TRect area;  // the monitor, in the window's client coordinates
    std::vector<PictureView> views;
};

struct Frame {
    std::vector<MonitorFrame> monitors;
    // Whether anything moves: frames are needed until it stops.
    bool moving = false;
};

// A monitor's new picture, as the window has laid it out.
struct ShownPicture {
    uint64_t picture = 0;
    TRect placed;
    TRect seen;
    MotionPath path;
};

class Schedule {
public:
    // `interval`: milliseconds between ticks (0: the first picture stays for good);
    // `fadeTime`: of each cross-fade (0: a cut); `monitors`: their areas.
    Schedule(int interval, int fadeTime, std::vector<TRect> monitors);

    // Milliseconds between frames while a fade runs (100 a second) and while only
    // motion does (30 a second: the processor draws every frame).
    static constexpr int kFadeFramePeriod = 10;
    static constexpr int kMotionFramePeriod = 33;

    // The monitors' areas changed (a window resized).
    void SetAreas(std::vector<TRect> monitors) {
        areas_ = std::move(monitors);
        areas_.resize(monitors_.size());
    }

    // The fades of the ticks to come last this long.
    void SetFadeTime(int fadeTime) { fadeTime_ = fadeTime > 0 ? fadeTime : 0; }

    // Events.
    // The run starts with a list to show: its first tick is to be read.
    void Start(uint64_t now);
    // The window has started reading the tick ReadDue asked for.
    void ReadingStarted();
    // The tick being read is ready to be shown.
    void PicturesReady(uint64_t now);
    // A tick is due now, whatever the clock says (the slide timer, or a test).
    void TickNow(uint64_t now);
    // The window showed the ready tick ShowDue asked for: per monitor its new
    // picture, or none where the monitor keeps what it shows. `mayFade`: the window
    // is on screen, so a fade can be seen.
    void Shown(uint64_t now, const std::vector<std::optional<ShownPicture>>& pictures, bool mayFade);
    // The tick's pictures could not be read: what is on screen stays, and nothing
    // more is read or shown.
    void Failed();
    // Input ended the run: nothing more happens.
    void End();
    // A timer woke the window: a fade may be over, a tick due.
    void Wake(uint64_t now);

    // What the window is to do now.
    // Show the ready tick (then call Shown).
    bool ShowDue(uint64_t now) const;
    // Start reading the next tick (then call ReadingStarted). Never while a fade
    // runs: its frames have the processor to themselves.
    bool ReadDue() const;
    // The pictures no longer shown, to be let go of (on the reading thread).
    std::vector<uint64_t> TakeRetired();
    // Milliseconds until the window must wake (a frame, a due tick); none when
    // nothing is to happen but events. `framesPaced`: the display paces the frames
    // (each of which wakes the schedule), so only a due tick counts.
    std::optional<int> NextWake(uint64_t now, bool framesPaced = false) const;
    // Whether frames are wanted: a fade runs (until a wake ends it) or a picture moves.
    bool FramesWanted(uint64_t now) const;
    // Whether the run's place may be written: a tick was shown since it was last
    // written, at least `interval` ago. PlaceWritten says it was.
    bool PlaceDue(uint64_t now, uint64_t interval) const;
    void PlaceWritten(uint64_t now);

    // What each monitor shows at `now`.
    Frame FrameAt(uint64_t now) const;
    bool Fading() const { return fade_.Running(); }
    bool Ended() const { return phase_ == Phase::Ended; }
    bool Stopped() const { return phase_ == Phase::Stopped; }

private:
    enum class Phase {
        Waiting,  // nothing shown yet (or no list)
        Showing,  // a tick is on screen; the next comes at its due time
        Late,     // the next tick was due before its pictures were ready
        Stopped,  // a tick failed: the screen stays as it is
        Ended
    };
    struct OnScreen {
        ShownPicture picture;
        uint64_t since = 0;  // when it came
    };
    struct Monitor {
        std::optional<OnScreen> current;
        std::optional<OnScreen> outgoing;  // fading out
    };
    PictureView view(const OnScreen& shown, uint64_t now, int opacity) const;
    bool moves(const OnScreen& shown, uint64_t now) const;
    void endFade(uint64_t now);

    int interval_;
    int fadeTime_;
    std::vector<TRect> areas_;
    std::vector<Monitor> monitors_;
    Phase phase_ = Phase::Waiting;
    bool started_ = false;
    bool reading_ = false;
    bool ready_ = false;
    bool readWanted_ = false;
    bool tickDue_ = false;  // a tick came before its pictures were ready
    uint64_t due_ = 0;
    CrossFade fade_;
    std::vector<uint64_t> retired_;
    bool shownSincePlace_ = false;
    uint64_t placeWrittenAt_ = 0;
};
