// TTimer: a message-driven timer; its ticks are messages of the thread's loop.
#pragma once

#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"

#include <cstdint>
#include <functional>
#include <vector>

class TTimer : public IntervalTimer {
public:
    // Enabled, 1000 ms: a timer ticks from its creation until disabled.
    TTimer();
    ~TTimer() override;
    TTimer(const TTimer&) = delete;
    TTimer& operator=(const TTimer&) = delete;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // Interval 0 stops the timer; a different interval restarts the countdown.
    int Interval() const override { return interval_; }
    void SetInterval(int milliseconds) override;

    TNotifyEvent OnTimer;

    // Runs OnTimer for the timer with this id (the application window's WM_TIMER).
    static void Dispatch(UINT_PTR id);

private:
    void update();

    bool enabled_ = true;
    int interval_ = 1000;
    bool running_ = false;
    UINT_PTR id_;
};

// Posted to the application window for a TThreadSignal raised; wParam is its id.
constexpr UINT kThreadSignalMessage = WM_APP + 2;

// A signal another thread raises: its handler runs on the thread that made the
// signal, as a message of that thread's loop, inside RunEvent, so that a worker
// hands its results back without the window's thread ever waiting for it.
class TThreadSignal {
public:
    // Made on the window's thread, as is the application window.
    TThreadSignal();
    ~TThreadSignal();
    TThreadSignal(const TThreadSignal&) = delete;
    TThreadSignal& operator=(const TThreadSignal&) = delete;

    // From any thread: OnSignal runs soon on the window's thread (once per raise;
    // not at all once the signal is gone).
    void Raise();
    // A way to raise it that any thread may keep and call, also after the signal is
    // gone (it then does nothing): for a thread that is not waited for.
    std::function<void()> Raiser() const;

    TNotifyEvent OnSignal;

    // Runs OnSignal for the signal with this id (the application window's message).
    static void Dispatch(UINT_PTR id);

private:
    UINT_PTR id_;
    HWND window_;
};

// A handle (an event, a semaphore, a waitable timer) the thread's loop watches while
// it waits for messages: each time the loop finds it signalled, OnSignal runs on the
// window's thread inside RunEvent, as a message would. Waiting takes the signal (an
// auto-reset event, a semaphore's count). The handle stays its owner's, who stops the
// watch before closing it. Messages come first: the loop looks at the handles only
// once its queue is empty.
class TWaitHandle {
public:
    TWaitHandle();
    ~TWaitHandle();
    TWaitHandle(const TWaitHandle&) = delete;
    TWaitHandle& operator=(const TWaitHandle&) = delete;

    // Null stops the watch.
    void Watch(HANDLE handle);
    HANDLE Watched() const { return handle_; }

    TNotifyEvent OnSignal;

    // The handles watched now, for the loop's wait; Dispatch runs the handler of the
    // one the wait found signalled.
    static std::vector<HANDLE> Handles();
    static void Dispatch(HANDLE handle);

private:
    HANDLE handle_ = nullptr;
};

// A one-shot timer of microseconds (a frame's): OnTimer runs once, on the window's
// thread, when the time is up. Finer than TTimer's milliseconds, which Windows rounds
// up to its tick of 15.6 ms.
class TFrameTimer {
public:
    TFrameTimer();
    ~TFrameTimer();
    TFrameTimer(const TFrameTimer&) = delete;
    TFrameTimer& operator=(const TFrameTimer&) = delete;

    // Counts from now; a timer running starts again. 0 or less: at the loop's next wait.
    void Start(int64_t microseconds);
    void Stop();
    bool Running() const { return wait_.Watched() != nullptr; }

    TNotifyEvent OnTimer;

private:
    HANDLE timer_;
    TWaitHandle wait_;
};
