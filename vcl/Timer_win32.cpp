#include "vcl/Timer.h"

#include "base/Events.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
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

// Enabled with 1000 ms, as documented: armed at once, on the application window.
TTimer::TTimer() : id_(nextTimerId()) {
    timers()[id_] = this;
    try {
        update();
    } catch (...) {
        timers().erase(id_);
        throw;
    }
}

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
    running_ = false;
    if (!enabled_ || interval_ <= 0) return;
    if (!SetTimer(window, id_, static_cast<UINT>(interval_), nullptr))
        throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_TIMER), {IntToStr(GetLastError())}));
    running_ = true;
}

void TTimer::Dispatch(UINT_PTR id) {
    const auto found = timers().find(id);
    if (found != timers().end() && found->second->running_ && found->second->OnTimer) RunEvent(found->second->OnTimer);
}

namespace {

std::map<UINT_PTR, TThreadSignal*>& signals() {
    static std::map<UINT_PTR, TThreadSignal*> registry;
    return registry;
}

}  // namespace

TThreadSignal::TThreadSignal() : id_(nextTimerId()), window_(Application.Handle()) { signals()[id_] = this; }

TThreadSignal::~TThreadSignal() { signals().erase(id_); }

void TThreadSignal::Raise() { PostMessageW(window_, kThreadSignalMessage, id_, 0); }

void TThreadSignal::Dispatch(UINT_PTR id) {
    const auto found = signals().find(id);
    if (found != signals().end() && found->second->OnSignal) RunEvent(found->second->OnSignal);
}
