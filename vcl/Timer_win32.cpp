#include "vcl/Timer.h"

#include "base/Events.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
#include "vcl/Forms.h"

#include <algorithm>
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

// Ids are never given twice: a signal gone is found by none.
std::function<void()> TThreadSignal::Raiser() const {
    return [window = window_, id = id_] { PostMessageW(window, kThreadSignalMessage, id, 0); };
}

void TThreadSignal::Dispatch(UINT_PTR id) {
    const auto found = signals().find(id);
    if (found != signals().end() && found->second->OnSignal) RunEvent(found->second->OnSignal);
}

namespace {

std::vector<TWaitHandle*>& waitHandles() {
    static std::vector<TWaitHandle*> registry;
    return registry;
}

}  // namespace

TWaitHandle::TWaitHandle() { waitHandles().push_back(this); }

TWaitHandle::~TWaitHandle() {
    auto& registry = waitHandles();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

void TWaitHandle::Watch(HANDLE handle) { handle_ = handle; }

std::vector<HANDLE> TWaitHandle::Handles() {
    std::vector<HANDLE> handles;
    for (const TWaitHandle* wait : waitHandles())
        if (wait->handle_ && handles.size() < MAXIMUM_WAIT_OBJECTS - 1) handles.push_back(wait->handle_);
    return handles;
}

void TWaitHandle::Dispatch(HANDLE handle) {
    for (TWaitHandle* wait : waitHandles())
        if (wait->handle_ == handle) {
            if (wait->OnSignal) RunEvent(wait->OnSignal);
            return;
        }
}

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A timer of the high resolution where the system has it (Windows 10 1803 on),
// otherwise one of the system's tick.
TFrameTimer::TFrameTimer()
    : timer_(CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS)) {
    if (!timer_) timer_ = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    if (!timer_) throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_TIMER), {IntToStr(GetLastError())}));
    wait_.OnSignal = [this] {
        wait_.Watch(nullptr);
        if (OnTimer) OnTimer();
    };
}

TFrameTimer::~TFrameTimer() {
    wait_.Watch(nullptr);
    CloseHandle(timer_);
}

void TFrameTimer::Start(int64_t microseconds) {
    LARGE_INTEGER due;
    // Negative: relative to now, in units of 100 ns.
    due.QuadPart = -std::max<int64_t>(microseconds * 10, 1);
    if (!SetWaitableTimer(timer_, &due, 0, nullptr, nullptr, FALSE))
        throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_TIMER), {IntToStr(GetLastError())}));
    wait_.Watch(timer_);
}

void TFrameTimer::Stop() {
    CancelWaitableTimer(timer_);
    wait_.Watch(nullptr);
}
