// When the next frame of a moving scene is drawn. The swap chain's frame-latency
// waitable object is signalled when the display takes the next frame, which paces
// the frames by the display; where it is signalled at once after each frame (Wine,
// whose presents do not wait for a refresh) a timer at the display's rate does.
#pragma once

#include <cstdint>

namespace render {

// The display's refresh period in microseconds from what Windows reports: the
// compositor's rate (`rateNumerator` / `rateDenominator` frames a second), else the
// display mode's frequency in hertz (0 and 1 stand for the hardware's default, which
// tells nothing); 60 Hz when neither tells a rate a display can have.
int64_t RefreshMicroseconds(uint32_t rateNumerator, uint32_t rateDenominator, uint32_t displayHertz);

class FramePacer {
public:
    // `refreshMicroseconds`: the display's refresh period (16667 at 60 Hz); none
    // known (0 or less) counts as 60 Hz.
    explicit FramePacer(int64_t refreshMicroseconds);

    // A frame was shown at `presentedAt` and the waitable object was signalled at
    // `signalledAt` (microseconds of one steady clock): the microseconds from
    // `signalledAt` until the next frame is drawn. 0 while the waitable object
    // paces the frames itself.
    int64_t DelayAfter(int64_t presentedAt, int64_t signalledAt);
    // Whether the waitable object has been seen to wait for the display.
    bool PacedByDisplay() const { return pacedFrames_ >= kFramesToTrust; }
    int64_t Refresh() const { return refresh_; }

private:
    // Frames in a row the waitable object held for most of a refresh before it is
    // trusted; one that it does not hold ends the trust.
    static constexpr int kFramesToTrust = 3;
    int64_t refresh_;
    int pacedFrames_ = 0;
};

}  // namespace render
