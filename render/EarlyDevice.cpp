/*
 * Makes a device on a detached thread and hands it to at most one taker. Under mutex_, done_
 * records that making has ended and gone_ that the device was claimed or given up, so whichever
 * side comes second sees what the other did.
 */
#include "render/EarlyDevice.h"

#include <thread>

namespace render {

std::shared_ptr<EarlyDevice> EarlyDevice::Start(std::function<std::shared_ptr<Uploader>()> make,
                                                std::function<void(Uploader&)> close, std::function<void()> made) {
    std::shared_ptr<EarlyDevice> early(new EarlyDevice);
    // Set before the thread starts and not changed after, so it is read without the lock.
    early->close_ = std::move(close);
    // The thread holds its own reference, so the object outlives a caller that drops it.
    std::thread([early, make = std::move(make), made = std::move(made)] {
        std::shared_ptr<Uploader> device = make ? make() : nullptr;
        bool abandoned = false;
        {
            std::lock_guard<std::mutex> lock(early->mutex_);
            early->done_ = true;
            abandoned = early->gone_;
            if (!abandoned) early->device_ = device;
        }
        early->doneChanged_.notify_all();
        if (abandoned) {
            if (device && early->close_) early->close_(*device);
            return;
        }
        if (made) made();
    }).detach();
    return early;
}

bool EarlyDevice::Done() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

std::shared_ptr<Uploader> EarlyDevice::Uploads() {
    std::unique_lock<std::mutex> lock(mutex_);
    doneChanged_.wait(lock, [this] { return done_ || gone_; });
    return gone_ ? taken_.lock() : device_;
}

bool EarlyDevice::Take(std::shared_ptr<Uploader>& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (gone_) return false;
    gone_ = true;
    // Before the move, which empties device_; being weak, it does not prolong the device's life.
    taken_ = device_;
    device = std::move(device_);
    return true;
}

void EarlyDevice::Abandon() {
    std::shared_ptr<Uploader> device;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (gone_) return;
        gone_ = true;
        device = std::move(device_);
    }
    // Wakes callers waiting in Uploads, which then return null.
    doneChanged_.notify_all();
    if (device && close_) close_(*device);
}

}  // namespace render
