#include "render/FramePacer.h"

#include <algorithm>

namespace render {

namespace {

constexpr int64_t kSixtyHertz = 16667;

// 24 to 1000 frames a second: the displays there are; anything else is no rate.
int64_t periodOf(double hertz) {
    if (!(hertz >= 24.0 && hertz <= 1000.0)) return 0;
    return static_cast<int64_t>(1e6 / hertz + 0.5);
}

}  // namespace

int64_t RefreshMicroseconds(uint32_t rateNumerator, uint32_t rateDenominator, uint32_t displayHertz) {
    if (rateDenominator > 0)
        if (const int64_t period = periodOf(static_cast<double>(rateNumerator) / rateDenominator)) return period;
    if (displayHertz > 1)
        if (const int64_t period = periodOf(displayHertz)) return period;
    return kSixtyHertz;
}

FramePacer::FramePacer(int64_t refreshMicroseconds)
    : refresh_(refreshMicroseconds > 0 ? refreshMicroseconds : kSixtyHertz) {}

int64_t FramePacer::DelayAfter(int64_t presentedAt, int64_t signalledAt) {
    const int64_t held = signalledAt - presentedAt;
    // Held for more than half a refresh: the display took the frame at its rate.
    if (held * 2 >= refresh_) {
        pacedFrames_ = std::min(pacedFrames_ + 1, kFramesToTrust);
    } else {
        pacedFrames_ = 0;
    }
    if (PacedByDisplay()) return 0;
    return std::clamp<int64_t>(presentedAt + refresh_ - signalledAt, 0, refresh_);
}

}  // namespace render
