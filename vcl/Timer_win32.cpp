#include "vcl/Timer.h"

#include "vcl/Events.h"
#include "vcl/Forms.h"

#include <map>

namespace {

std::map<UINT_PTR, TTimer*>& timers() {
    static std::map<UINT_PTR, TTimer*> registry;
    return registry;
}

UINT_PTR nextTimerId() {
    static UINT_PTR next = 1;
    return next++;
}

}  // namespace

TTimer::TTimer() : id_(nextTimerId()) { timers()[id_] = this; }

TTimer::~TTimer() {
    if (running_) KillTimer(Application.Handle(), id_);
    timers().erase(id_);
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    update();
}

void TTimer::SetInterval(int milliseconds) {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    update();
}

void TTimer::update() {
    HWND window = Application.Handle();
    if (running_) KillTimer(window, id_);
    running_ = enabled_ && interval_ > 0 && SetTimer(window, id_, static_cast<UINT>(interval_), nullptr) != 0;
}

void TTimer::Dispatch(UINT_PTR id) {
    const auto found = timers().find(id);
    if (found != timers().end() && found->second->running_ && found->second->OnTimer) RunEvent(found->second->OnTimer);
}
