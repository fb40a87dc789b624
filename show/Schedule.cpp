/*
 * Keeps a run's phase, due time and pictures on screen, changed by the event methods and read by
 * the const queries. A tick goes round in a fixed order: ReadDue, ReadingStarted, PicturesReady,
 * ShowDue, Shown. Shown sets the next due time and either starts a fade or asks for the next read
 * at once; after a fade, Wake asks for it through endFade. Picture numbers that leave the screen
 * gather in retired_ until TakeRetired. No clock is read and no lock is held here, so the caller
 * passes the time and keeps calls from overlapping.
 */
#include "show/Schedule.h"

#include "picture/Blend.h"

#include <algorithm>

// The monitors are counted from areas_, because the parameter has been moved from by then; this
// relies on areas_ being declared before monitors_.
Schedule::Schedule(int interval, int fadeTime, std::vector<TRect> monitors)
    : interval_(std::max(0, interval)),
      fadeTime_(std::max(0, fadeTime)),
      areas_(std::move(monitors)),
      monitors_(areas_.size()) {}

void Schedule::Start(uint64_t now) {
    if (phase_ == Phase::Ended) return;
    started_ = true;
    readWanted_ = true;
    placeWrittenAt_ = now;
}

void Schedule::ReadingStarted() {
    reading_ = true;
    readWanted_ = false;
}

void Schedule::PicturesReady(uint64_t /*now*/) {
    // Once Failed has cleared reading_, a tick that still arrives is ignored.
    if (!reading_) return;
    reading_ = false;
    ready_ = true;
}

void Schedule::TickNow(uint64_t now) {
    if (phase_ != Phase::Showing || interval_ <= 0) return;
    due_ = now;
    // With pictures ready, the new due time is enough for ShowDue; without them, Late lets them
    // show as soon as they arrive.
    if (!ready_) phase_ = Phase::Late;
}

void Schedule::Shown(uint64_t now, const std::vector<std::optional<ShownPicture>>& pictures, bool mayFade) {
    if (phase_ == Phase::Ended || phase_ == Phase::Stopped) return;
    // A fade needs a picture to fade out of: the first picture comes at once.
    const bool fade = mayFade && fadeTime_ > 0;
    bool fading = false;
    for (size_t m = 0; m < monitors_.size() && m < pictures.size(); ++m) {
        if (!pictures[m]) continue;
        Monitor& monitor = monitors_[m];
        // A new tick can come while the last fade still runs. The picture fading out then is
        // retired first, as its slot is about to be overwritten and its number would be lost.
        if (monitor.outgoing) retired_.push_back(monitor.outgoing->picture.picture);
        monitor.outgoing.reset();
        if (monitor.current) {
            if (fade) {
                monitor.outgoing = monitor.current;
                fading = true;
            } else {
                retired_.push_back(monitor.current->picture.picture);
            }
        }
        monitor.current = OnScreen{*pictures[m], now};
    }
    ready_ = false;
    phase_ = Phase::Showing;
    // Counted from the moment shown, also when the tick was late.
    due_ = now + static_cast<uint64_t>(interval_);
    shownSincePlace_ = true;
    if (fading) {
        // The next read is not asked for here: endFade does that.
        fade_.Start(now, fadeTime_);
    } else {
        fade_.Stop();
        readWanted_ = interval_ > 0;
    }
}

void Schedule::Failed() {
    if (phase_ == Phase::Ended) return;
    phase_ = Phase::Stopped;
    ready_ = false;
    reading_ = false;
    readWanted_ = false;
}

void Schedule::End() {
    phase_ = Phase::Ended;
    readWanted_ = false;
    fade_.Stop();
}

void Schedule::endFade(uint64_t /*now*/) {
    fade_.Stop();
    for (Monitor& monitor : monitors_) {
        if (monitor.outgoing) retired_.push_back(monitor.outgoing->picture.picture);
        monitor.outgoing.reset();
    }
    // A fade may end after the run has stopped; its outgoing pictures are still retired, but
    // nothing more is read.
    if (phase_ == Phase::Showing || phase_ == Phase::Late) readWanted_ = interval_ > 0;
}

void Schedule::Wake(uint64_t now) {
    if (phase_ == Phase::Ended) return;
    if (fade_.Running() && fade_.Over(now)) endFade(now);
    if (phase_ == Phase::Showing && interval_ > 0 && !ready_ && now >= due_) phase_ = Phase::Late;
}

bool Schedule::ShowDue(uint64_t now) const {
    if (!ready_) return false;
    switch (phase_) {
    case Phase::Waiting: return started_;
    case Phase::Late: return true;
    case Phase::Showing: return interval_ > 0 && now >= due_;
    default: return false;
    }
}

bool Schedule::ReadDue() const {
    const bool running = phase_ == Phase::Waiting || phase_ == Phase::Showing || phase_ == Phase::Late;
    return running && started_ && readWanted_ && !reading_ && !ready_ && !fade_.Running();
}

std::vector<uint64_t> Schedule::TakeRetired() {
    std::vector<uint64_t> retired;
    retired.swap(retired_);
    return retired;
}

bool Schedule::FramesWanted(uint64_t now) const {
    if (phase_ == Phase::Ended) return false;
    if (fade_.Running()) return true;
    for (const Monitor& monitor : monitors_)
        if ((monitor.current && moves(*monitor.current, now)) || (monitor.outgoing && moves(*monitor.outgoing, now)))
            return true;
    return false;
}

std::optional<int> Schedule::NextWake(uint64_t now, bool framesPaced) const {
    if (phase_ == Phase::Ended) return std::nullopt;
    std::optional<int> wake;
    const auto sooner = [&wake](int64_t milliseconds) {
        // An overdue tick gives a negative wait, which becomes 0; the upper bound keeps the value
        // within an int.
        const int value = static_cast<int>(std::clamp<int64_t>(milliseconds, 0, 1 << 30));
        if (!wake || value < *wake) wake = value;
    };
    if (!framesPaced && FramesWanted(now)) sooner(fade_.Running() ? kFadeFramePeriod : kMotionFramePeriod);
    // A Late tick sets no timer, since it waits for PicturesReady and not for the clock.
    if (phase_ == Phase::Showing && interval_ > 0) sooner(static_cast<int64_t>(due_) - static_cast<int64_t>(now));
    return wake;
}

bool Schedule::PlaceDue(uint64_t now, uint64_t interval) const {
    return phase_ != Phase::Ended && shownSincePlace_ && now - placeWrittenAt_ >= interval;
}

void Schedule::PlaceWritten(uint64_t now) {
    placeWrittenAt_ = now;
    shownSincePlace_ = false;
}

bool Schedule::moves(const OnScreen& shown, uint64_t now) const {
    if (shown.picture.path.Still() || interval_ <= 0) return false;
    return now - shown.since < static_cast<uint64_t>(interval_ + fadeTime_);
}

PictureView Schedule::view(const OnScreen& shown, uint64_t now, int opacity) const {
    PictureView view;
    view.picture = shown.picture.picture;
    view.placed = shown.picture.placed;
    view.seen = shown.picture.seen;
    view.opacity = opacity;
    // The picture moves over the whole time it is on screen, the fade out included.
    const int onScreen = interval_ + fadeTime_;
    const double progress =
        interval_ > 0 && now > shown.since ? static_cast<double>(now - shown.since) / onScreen : 0.0;
    view.part = PartAt(shown.picture.path, progress);
    return view;
}

Frame Schedule::FrameAt(uint64_t now) const {
    Frame frame;
    // A fade whose time is up but which no Wake has ended yet is already drawn as finished.
    const bool fading = fade_.Running() && !fade_.Over(now);
    frame.moving = fading;
    for (size_t m = 0; m < monitors_.size(); ++m) {
        const Monitor& monitor = monitors_[m];
        MonitorFrame shown;
        shown.area = areas_[m];
        // The outgoing picture goes first at full weight, so that the current one blends over it.
        if (fading && monitor.outgoing) shown.views.push_back(view(*monitor.outgoing, now, kFullWeight));
        if (monitor.current)
            shown.views.push_back(view(*monitor.current, now, fading && monitor.outgoing ? fade_.Weight(now) : 256));
        frame.moving = frame.moving || (monitor.current && moves(*monitor.current, now)) ||
                       (fading && monitor.outgoing && moves(*monitor.outgoing, now));
        frame.monitors.push_back(std::move(shown));
    }
    return frame;
}
