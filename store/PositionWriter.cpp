/*
 * Keeps at most one waiting job under the mutex: Write stores it and wakes the thread, run takes
 * it out and calls it with the mutex released, and Flush sleeps until no job is waiting or being
 * written. A job handed over during a write is picked up on the next turn of the loop, so the
 * latest places are written last.
 */
#include "store/PositionWriter.h"

#include <exception>
#include <utility>

namespace store {

PositionWriter::PositionWriter(std::string path) : path_(std::move(path)), thread_([this] { run(); }) {}

PositionWriter::~PositionWriter() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void PositionWriter::Write(GroupPlaces places) {
    Write([places = std::move(places)] { return places; });
}

void PositionWriter::Write(std::function<GroupPlaces()> places) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = std::move(places);
    }
    wake_.notify_one();
}

void PositionWriter::Flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    written_.wait(lock, [this] { return !waiting_ && !writing_; });
}

void PositionWriter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return waiting_ || stopping_; });
        if (!waiting_) return;  // stopping with nothing left to write
        const std::function<GroupPlaces()> places = std::move(waiting_);
        waiting_ = nullptr;
        // Set before the mutex is released; otherwise Flush could find the slot empty and return
        // in the middle of a write.
        writing_ = true;
        lock.unlock();
        try {
            WritePositionFile(path_, places());
        } catch (const std::exception&) {
            // a folder without write access, or no memory left: the next run starts
            // as if new
        }
        lock.lock();
        writing_ = false;
        written_.notify_all();
    }
}

}  // namespace store
