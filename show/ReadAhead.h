// Reading ahead: the pictures of the next tick are prepared on a thread of their
// own (checked, read, decoded, turned, converted and scaled into the surface of
// the size their layout gives), so that the window's thread, at the tick, only
// takes them and paints. The thread goes through the same slide advance as a
// tick shown at once (ShowNextPictures), on controls of its own laid out like the
// monitors'.
#pragma once

#include "show/Motion.h"
#include "show/SlideShow.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A monitor's control as the window lays it out: its client area's size and
// where that area starts in the window.
struct MonitorLayout {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
};

// What one tick shows, prepared.
struct PreparedTick {
    // One entry per monitor, in dealing order: the picture drawn for that monitor's
    // layout, or null where the monitor keeps what it shows (a missing file).
    std::vector<std::unique_ptr<TGraphic>> pictures;
    // Each picture's pan and zoom, which it was prepared for (still without motion).
    std::vector<MotionPath> paths;
    // A picture that failed to load: its message. Then nothing of the tick is
    // shown and the order stays where the tick began.
    std::optional<std::string> error;
    // Where the order stands once the tick is shown.
    int slideIndex = 1;
    std::optional<store::ShuffledRounds> rounds;
};

class ReadAhead {
public:
    // The run's list, order and settings are copied from `show`, which stays the
    // window's. `onReady` is called on the reading thread each time a tick is ready.
    ReadAhead(const SlideShow& show, std::function<void()> onReady, FileExistsTest fileExists = files::fileExists);
    // Stops a reading under way between two rows and waits for the thread.
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Starts preparing the tick after the last one taken, for these monitors (one
    // for the preview and a single monitor). Nothing while one is being prepared
    // or waits to be taken: at most one tick is held beside the one shown.
    void Start(const std::vector<MonitorLayout>& monitors);
    bool Ready() const;
    // Whether a tick is being prepared or waits to be taken.
    bool Pending() const;
    // The prepared tick, once Ready; afterwards nothing is held.
    PreparedTick Take();
    // Pictures no longer shown, let go of on the reading thread: giving back the
    // memory of a large picture can take the window's thread milliseconds.
    void Retire(std::vector<std::unique_ptr<TGraphic>> pictures);

private:
    void run();
    PreparedTick prepare(const std::vector<MonitorLayout>& monitors);
    void prepareMotion(PreparedTick& tick, const std::vector<TImage*>& images);

    SlideShow show_;  // the thread's own: its readers, its FJpeg, its position
    std::vector<std::unique_ptr<TImage>> images_;
    std::vector<uint64_t> shownOn_;  // per monitor, the pictures prepared for it: their paths alternate
    FileExistsTest fileExists_;
    std::function<void()> onReady_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<MonitorLayout> request_;
    bool requested_ = false;
    bool busy_ = false;
    std::optional<PreparedTick> ready_;
    std::vector<std::unique_ptr<TGraphic>> retired_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;  // last: started once everything else is in place
};

// Shows a prepared tick on the monitors' controls (dealing order, laid out as the
// tick was prepared for): each picture is taken with what was drawn of it and placed
// in FSizeMode, nothing decoded; the others keep theirs. The order moves on to where the tick left it.
// A tick that failed raises its message and changes nothing. Returns the pictures
// it replaced.
std::vector<std::unique_ptr<TGraphic>> ShowPreparedTick(SlideShow& show, PreparedTick tick,
                                                        const std::vector<TImage*>& images);
