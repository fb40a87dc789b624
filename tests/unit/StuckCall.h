// A file system call that does not come back until the test lets it (a hung
// network path), and says when it has been entered.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class StuckCall {
public:
    bool operator()() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            entered_ = true;
        }
        changed_.notify_all();
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return released_; });
        return true;
    }
    // Waits (generously) until the call has been entered.
    bool WaitEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return entered_; });
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
};
