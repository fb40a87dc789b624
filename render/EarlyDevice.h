// A device made on a thread of its own as a window starts: making one takes long
// enough (a few hundred milliseconds for Direct3D under Wine) to keep input waiting
// if the window's thread made it. Pictures can be uploaded to it before the window's
// renderer takes it over, with what was uploaded.
#pragma once

#include "render/Backend.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace render {

class EarlyDevice {
public:
    // Starts `make` on a thread of its own, which is never waited for; `close` lets
    // go of what it made, there, when it was abandoned meanwhile. `made` runs on that
    // thread once the device is made or could not be (null), unless abandoned: it
    // must not reach a window that is gone.
    static std::shared_ptr<EarlyDevice> Start(std::function<std::shared_ptr<Uploader>()> make,
                                              std::function<void(Uploader&)> close, std::function<void()> made);

    EarlyDevice(const EarlyDevice&) = delete;
    EarlyDevice& operator=(const EarlyDevice&) = delete;

    bool Done() const;
    // Any thread but the window's: waits until it is made, then its uploads; null
    // when none could be made, or once abandoned. Once taken over, the device the
    // renderer took, while it holds it: a picture read while the renderer is being
    // made still reaches the device, not the first frame that draws it.
    std::shared_ptr<Uploader> Uploads();
    // The window's renderer takes it over: false once taken over or abandoned;
    // otherwise true with the device, null when none could be made (or not made yet:
    // the making thread then lets go of it).
    bool Take(std::shared_ptr<Uploader>& device);
    // Nobody takes it over: let go of now, or by the making thread once made.
    void Abandon();

private:
    EarlyDevice() = default;

    std::function<void(Uploader&)> close_;
    mutable std::mutex mutex_;
    std::condition_variable doneChanged_;
    bool done_ = false;
    bool gone_ = false;  // taken over or abandoned
    std::shared_ptr<Uploader> device_;
    std::weak_ptr<Uploader> taken_;
};

}  // namespace render
