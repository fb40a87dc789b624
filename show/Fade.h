// The cross-fade between the pictures of two ticks: how long it lasts and the
// weight of the incoming picture at each moment, by the clock (not by a count of
// frames, so that a slow frame does not slow the fade down).
#pragma once

#include <cstdint>

// The fade time in milliseconds for a stored fade time (tenths of a second, 0 to
// 50; 0 is a cut) and the change time: at most half the change time.
int FadeDuration(int fadeTenths, int intervalMilliseconds);

class CrossFade {
public:
    // A fade from `now` (milliseconds of any steady clock) lasting `duration`; a
    // duration of 0 or less fades nothing.
    void Start(uint64_t now, int duration);
    void Stop() { running_ = false; }
    // Whether a fade runs: from its start until Stop.
    bool Running() const { return running_; }
    // The incoming picture's weight at `now`, 0 .. kFullWeight (256): 0 at the
    // start, growing with the time passed, the full weight once the fade time has.
    int Weight(uint64_t now) const;
    // Whether the fade time has passed: the next frame is the new picture alone.
    bool Over(uint64_t now) const { return !running_ || now - start_ >= static_cast<uint64_t>(duration_); }

private:
    uint64_t start_ = 0;
    int duration_ = 0;
    bool running_ = false;
};
