#include "render/FramePacer.h"

#include <algorithm>

namespace render {

FramePacer::FramePacer(int64_t refreshMicroseconds) : refresh_(refreshMicroseconds > 0 ? refreshMicroseconds : 16667) {}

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
