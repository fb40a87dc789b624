// TTimer: a message-driven timer; its ticks are messages of the thread's loop.
#pragma once

#include "vcl/Controls.h"
#include "vcl/ExtCtrls.h"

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

    TNotifyEvent OnSignal;

    // Runs OnSignal for the signal with this id (the application window's message).
    static void Dispatch(UINT_PTR id);

private:
    UINT_PTR id_;
    HWND window_;
};
