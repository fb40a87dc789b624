// Reading ahead: the pictures of the next tick are prepared on a thread of their
// own (checked, read, decoded, turned, converted and scaled into the surface of
// the size their layout gives), so that the window's thread, at the tick, only
// takes them and paints. The thread goes through the same slide advance as a
// tick shown at once (ShowNextPictures), on controls of its own laid out like the
// monitors'.
#pragma once

#include "show/FrameScenes.h"
#include "show/Motion.h"
#include "show/SlideShow.h"
#include "store/PositionFile.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A monitor's control as the window lays it out: its client area's size and
// where that area starts in the window; and the size of its captions there.
struct MonitorLayout {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
    CaptionMetrics caption;
};

// What one tick shows, prepared.
struct PreparedTick {
    // One entry per monitor, in dealing order: the picture drawn for that monitor's
    // layout, or null where the monitor keeps what it shows (a missing file).
    std::vector<std::unique_ptr<TGraphic>> pictures;
    // Each picture's pan and zoom, which it was prepared for (still without motion).
    std::vector<MotionPath> paths;
    // Beside each picture its caption (FCaptionStyle), null for none.
    std::vector<std::shared_ptr<const CaptionPixels>> captions;
    // Beside each picture its pixels and its caption's for the renderer, already
    // uploaded; empty unless the window draws through a renderer.
    std::vector<std::shared_ptr<const RenderedPicture>> rendered;
    // A picture that failed to load: its error, raised again at the tick's turn as
    // it was raised (running out of memory keeps its own message). Then nothing of
    // the tick is shown and the order stays where the tick began.
    std::exception_ptr error;
    // Where the order stands once the tick is shown.
    int slideIndex = 1;
    std::optional<store::ShuffledRounds> rounds;
    // The list the order refers to, when it changed since the tick before.
    PictureList list;
    // The first tick of a reader told where its order starts: the order, and the
    // places of the positions file as the reading thread read them.
    std::optional<store::OrderMode> order;
    std::optional<store::GroupPlaces> places;
};

// Where the order of a run starts, found on the reading thread before its first tick:
// from the place the positions file keeps for the group's slot (StartOrder). A
// shuffled round of 100,000 pictures is a file of 1.4 MB, and resuming it sorts their
// fingerprints: work the window's thread must not wait for.
struct OrderStart {
    store::OrderMode order = store::omFromFirst;
    std::string positionsPath;
    int slot = -1;
    uint64_t seed = 0;
};

class ReadAhead {
public:
    // The run's order and settings are copied from `show`, which stays the window's,
    // and its list is shared. `onReady` is called on the reading thread each time a
    // tick is ready.
    ReadAhead(const SlideShow& show, std::function<void()> onReady, FileExistsTest fileExists = files::fileExists);
    // The same with the order started on the reading thread; `show`'s own order is
    // not used. Its first tick tells the order and the places read.
    ReadAhead(const SlideShow& show, std::function<void()> onReady, FileExistsTest fileExists, OrderStart start);
    // Tells the thread to stop (a reading under way stops between two rows) and
    // returns at once, without waiting for it: a read stuck in the file system (a
    // hung network path) or in a decoder keeps the thread, which ends on its own and
    // lets go of what it holds then. `onReady` is not called once this has returned.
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
    // The list changes (a folder listed afresh): from the next tick prepared on, the
    // order goes on over the new list, keeping its place (ChangeList).
    void ChangeList(PictureList list);
    // Each picture prepared from now on is also made for the renderer and given to
    // `upload` on the reading thread, so that the window's thread at the tick only
    // swaps what is drawn; its prepared surface is then let go of, the renderer's
    // pixels holding the picture.
    void SetUpload(std::function<void(const RenderedPicture&)> upload);
    // Pictures no longer shown, let go of on the reading thread: giving back the
    // memory of a large picture can take the window's thread milliseconds.
    void Retire(std::vector<std::unique_ptr<TGraphic>> pictures);
    // The same for a list no longer shown (its last holder may free 100,000 paths).
    void Retire(PictureList list);

    // Whether a reading thread of this process has not ended yet, told to stop or
    // not. The process must not run its static destructors under one.
    static bool ThreadsRunning();
    // Waits at most `wait` until every reading thread has ended; false when one still runs.
    static bool WaitForThreads(std::chrono::milliseconds wait);

private:
    // Everything the thread touches; the thread holds it too, so that a thread left
    // running finds it in place after the reader is gone.
    struct State {
        SlideShow show;  // the thread's own: its readers, its FJpeg, its position
        std::vector<std::unique_ptr<TImage>> images;
        std::vector<uint64_t> shownOn;  // per monitor, the pictures prepared for it: their paths alternate
        FileExistsTest fileExists;
        std::function<void()> onReady;
        std::function<void(const RenderedPicture&)> upload;  // under `mutex`
        std::mutex onReadyMutex;  // held while onReady runs, so that the destructor waits for it

        mutable std::mutex mutex;
        std::condition_variable wake;
        std::vector<MonitorLayout> request;
        bool requested = false;
        bool busy = false;
        std::optional<PreparedTick> ready;
        std::vector<std::unique_ptr<TGraphic>> retired;
        PictureList changedList;
        std::vector<PictureList> retiredLists;
        PictureList listForTick;               // the thread's own
        std::optional<OrderStart> orderStart;  // the thread's own, until its first tick
        std::atomic<bool> stopping{false};
    };

    ReadAhead(const SlideShow& show, std::function<void()> onReady, FileExistsTest fileExists,
              std::optional<OrderStart> start);
    static void run(State& state);
    static PreparedTick prepare(State& state, const std::vector<MonitorLayout>& monitors,
                                const std::function<void(const RenderedPicture&)>& upload) noexcept;
    static std::shared_ptr<const CaptionPixels> makeCaption(const SlideShow& show, size_t monitor,
                                                            const TGraphic* picture, const MonitorLayout& layout);
    static void publish(State& state, PreparedTick tick);
    static void prepareMotion(State& state, PreparedTick& tick, const std::vector<TImage*>& images);

    std::shared_ptr<State> state_;
};

// Shows a prepared tick on the monitors' controls (dealing order, laid out as the
// tick was prepared for): each picture is taken with what was drawn of it and placed
// in FSizeMode, nothing decoded; the others keep theirs. The order moves on to where the tick left it
// (the first tick of a reader told where its order starts brings the order too).
// A tick that failed raises its error and changes nothing. Returns the pictures
// it replaced.
std::vector<std::unique_ptr<TGraphic>> ShowPreparedTick(SlideShow& show, PreparedTick tick,
                                                        const std::vector<TImage*>& images);
