/*
 * Caps a fade at half the change time and derives the incoming picture's weight from the clock.
 */
#include "show/Fade.h"

#include "picture/Blend.h"

#include <algorithm>

int FadeDuration(int fadeTenths, int intervalMilliseconds) {
    const int fade = std::clamp(fadeTenths, 0, 50) * 100;
    return std::max(0, std::min(fade, intervalMilliseconds / 2));
}

void CrossFade::Start(uint64_t now, int duration) {
    start_ = now;
    duration_ = duration;
    running_ = duration > 0;
}

int CrossFade::Weight(uint64_t now) const {
    // Also covers a fade of zero duration, which never runs, so the division below has a nonzero
    // divisor.
    if (Over(now)) return kFullWeight;
    const uint64_t passed = now > start_ ? now - start_ : 0;
    return static_cast<int>(passed * kFullWeight / static_cast<uint64_t>(duration_));
}
