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
