// Handles the loop watches while it waits for messages (a frame's waitable object),
// and the timer of microseconds that paces frames where that object does not wait.
#include "tests/win/LoopUntil.h"
#include "vcl/Forms.h"
#include "vcl/Timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Event {
    Event() : handle(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Event() { CloseHandle(handle); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE handle;
};

}  // namespace

// Set by another thread, a watched event runs its handler on the window's thread,
// once per signal, after the messages already queued; unwatched, it runs nothing.
TEST(WaitHandle, ASignalWatchedRunsItsHandlerOnTheWindowsThreadAfterTheQueuedMessages) {
    Event event;
    std::vector<std::string> order;
    DWORD handlerThread = 0;
    TWaitHandle wait;
    wait.OnSignal = [&] {
        order.push_back("handle");
        handlerThread = GetCurrentThreadId();
    };
    TThreadSignal message;
    message.OnSignal = [&] { order.push_back("message"); };
    wait.Watch(event.handle);
    EXPECT_EQ(wait.Watched(), event.handle);
    std::thread([&] {
        SetEvent(event.handle);
        message.Raise();
    }).join();
    ASSERT_TRUE(loopUntil([&] { return order.size() >= 2; }));
    EXPECT_EQ(order, (std::vector<std::string>{"message", "handle"}));
    EXPECT_EQ(handlerThread, GetCurrentThreadId());
    // The wait took the signal: nothing runs again until the next.
    message.Raise();
    ASSERT_TRUE(loopUntil([&] { return order.size() >= 3; }));
    EXPECT_EQ(order.back(), "message");
    SetEvent(event.handle);
    ASSERT_TRUE(loopUntil([&] { return order.size() >= 4; }));
    EXPECT_EQ(order.back(), "handle");
    wait.Watch(nullptr);
    SetEvent(event.handle);
    message.Raise();
    ASSERT_TRUE(loopUntil([&] { return order.size() >= 5; }));
    EXPECT_EQ(order.size(), 5u);
    EXPECT_EQ(order.back(), "message") << "an unwatched handle runs nothing";
    EXPECT_EQ(WaitForSingleObject(event.handle, 0), WAIT_OBJECT_0) << "and its signal is left to its owner";
}

// The frame timer runs its handler once when its time is up, not at all once
// stopped, and again when started again.
TEST(FrameTimer, RunsOnceWhenItsTimeIsUpAndNotOnceStopped) {
    int first = 0, second = 0;
    TFrameTimer timer;
    TFrameTimer stopped;
    timer.OnTimer = [&] { ++first; };
    stopped.OnTimer = [&] { ++second; };
    stopped.Start(1000);
    stopped.Stop();
    EXPECT_FALSE(stopped.Running());
    timer.Start(5000);
    EXPECT_TRUE(timer.Running());
    ASSERT_TRUE(loopUntil([&] { return first > 0; }));
    EXPECT_FALSE(timer.Running());
    // A later timer's end comes after any second run of the first would.
    TFrameTimer later;
    bool laterDone = false;
    later.OnTimer = [&] { laterDone = true; };
    later.Start(30000);
    ASSERT_TRUE(loopUntil([&] { return laterDone; }));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    timer.Start(0);
    ASSERT_TRUE(loopUntil([&] { return first > 1; }));
    EXPECT_EQ(first, 2);
}
