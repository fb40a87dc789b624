// A slideshow's picture folder with a reader of its ticks, and a wait for the reading
// thread's word that a tick is ready: the tests of reading ahead and of the captions
// made on the reading thread.
#pragma once

#include "show/ReadAhead.h"
#include "tests/unit/SlideShowFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class ReadAheadFixture : public SlideShowFolderTest {
protected:
    // Waits (generously) for the reading thread's word that a tick is ready.
    void WaitReady() {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(woken.wait_for(lock, std::chrono::seconds(30), [this] { return readies > taken; }));
        ++taken;
    }
    std::unique_ptr<ReadAhead> Reader() {
        return std::make_unique<ReadAhead>(show, onReady(), [this](const std::string& path) { return Exists(path); });
    }
    // The same, its order started on the reading thread.
    std::unique_ptr<ReadAhead> Reader(OrderStart start) {
        return std::make_unique<ReadAhead>(
            show, onReady(), [this](const std::string& path) { return Exists(path); }, std::move(start));
    }
    std::function<void()> onReady() {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++readies;
            woken.notify_all();
        };
    }

    std::mutex mutex;
    std::condition_variable woken;
    int readies = 0;
    int taken = 0;
};
