// The positions file written on a thread of its own: with a large collection in a
// shuffled order it takes milliseconds to format and write, which the window's
// thread, handing the places over, does not wait for.
#pragma once

#include "store/PositionFile.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace store {

class PositionWriter {
public:
    explicit PositionWriter(std::string path);
    // Writes the places still waiting, then ends the thread.
    ~PositionWriter();
    PositionWriter(const PositionWriter&) = delete;
    PositionWriter& operator=(const PositionWriter&) = delete;

    // Hands the places over to be written, or how to make them on the writer's
    // thread; places handed before and not written yet are replaced. A file that
    // cannot be written keeps its old contents and nothing is reported: the place
    // only saves the user a repeat.
    void Write(GroupPlaces places);
    void Write(std::function<GroupPlaces()> places);
    // Waits until every place handed over is written (or could not be).
    void Flush();

private:
    void run();

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable written_;
    std::function<GroupPlaces()> waiting_;
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: started once everything else is in place
};

}  // namespace store
