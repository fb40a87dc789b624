#include "show/ReadAhead.h"

#include "base/SysUtils.h"
#include "show/Placement.h"

#include <thread>

namespace {

// The reading thread's slide timer: it only paces the window's.
class NoTimer : public IntervalTimer {
public:
    int Interval() const override { return interval_; }
    void SetInterval(int milliseconds) override { interval_ = milliseconds; }

private:
    int interval_ = 0;
};

// The reading threads that have not ended, counted for the process's end. Never
// destroyed: a thread left running may end after the static destructors ran.
struct RunningThreads {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

RunningThreads& runningThreads() {
    static RunningThreads* threads = new RunningThreads;
    return *threads;
}

}  // namespace

ReadAhead::ReadAhead(const SlideShow& show, std::function<void()> onReady, FileExistsTest fileExists)
    : ReadAhead(show, std::move(onReady), std::move(fileExists), std::optional<OrderStart>()) {}

ReadAhead::ReadAhead(const SlideShow& show, std::function<void()> onReady, FileExistsTest fileExists, OrderStart start)
    : ReadAhead(show, std::move(onReady), std::move(fileExists), std::optional<OrderStart>(std::move(start))) {}

ReadAhead::ReadAhead(const SlideShow& show, std::function<void()> onReady, FileExistsTest fileExists,
                     std::optional<OrderStart> start)
    : state_(std::make_shared<State>()) {
    State& state = *state_;
    state.orderStart = std::move(start);
    state.fileExists = std::move(fileExists);
    state.onReady = std::move(onReady);
    state.show.FPictureList = show.FPictureList;  // shared, not copied
    state.show.FSlideIndex = show.FSlideIndex;
    state.show.FOrder = show.FOrder;
    state.show.FRounds = show.FRounds;
    state.show.FInterval = show.FInterval;
    state.show.FSizeMode = show.FSizeMode;
    state.show.FAutoRotate = show.FAutoRotate;
    state.show.FMonitors = show.FMonitors;
    state.show.FMatchShape = show.FMatchShape;
    state.show.FCaptionStyle = show.FCaptionStyle;
    state.show.FMotion = show.FMotion;
    state.show.FMotionSeed = show.FMotionSeed;
    RunningThreads& threads = runningThreads();
    {
        std::lock_guard<std::mutex> lock(threads.mutex);
        ++threads.count;
    }
    try {
        std::thread([state = state_]() mutable {
            run(*state);
            // Its last use of anything: what it held goes first.
            state.reset();
            RunningThreads& running = runningThreads();
            std::lock_guard<std::mutex> lock(running.mutex);
            --running.count;
            running.ended.notify_all();
        }).detach();
    } catch (...) {
        std::lock_guard<std::mutex> lock(threads.mutex);
        --threads.count;
        throw;
    }
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    // A call of onReady under way ends before the window that it tells goes.
    std::lock_guard<std::mutex> lock(state_->onReadyMutex);
}

bool ReadAhead::ThreadsRunning() { return !WaitForThreads(std::chrono::milliseconds(0)); }

bool ReadAhead::WaitForThreads(std::chrono::milliseconds wait) {
    RunningThreads& threads = runningThreads();
    std::unique_lock<std::mutex> lock(threads.mutex);
    return threads.ended.wait_for(lock, wait, [&threads] { return threads.count == 0; });
}

void ReadAhead::Start(const std::vector<MonitorLayout>& monitors) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        if (state_->busy || state_->ready) return;
        state_->request = monitors;
        state_->requested = true;
        state_->busy = true;
    }
    state_->wake.notify_one();
}

bool ReadAhead::Ready() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->ready.has_value();
}

bool ReadAhead::Pending() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->busy || state_->ready;
}

PreparedTick ReadAhead::Take() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    PreparedTick tick = std::move(*state_->ready);
    state_->ready.reset();
    return tick;
}

void ReadAhead::Retire(std::vector<std::unique_ptr<TGraphic>> pictures) {
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        for (auto& picture : pictures)
            if (picture) state_->retired.push_back(std::move(picture));
    }
    state_->wake.notify_one();
}

void ReadAhead::Retire(PictureList list) {
    if (!list) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->retiredLists.push_back(std::move(list));
    }
    state_->wake.notify_one();
}

void ReadAhead::ChangeList(PictureList list) {
    if (!list) return;
    {
        std::lock_guard<std::mutex> lock(state_->mutex);
        state_->changedList = std::move(list);
    }
    state_->wake.notify_one();
}

void ReadAhead::SetUpload(std::function<void(const RenderedPicture&)> upload) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->upload = std::move(upload);
}

// Nothing leaves the thread: what a tick's work raises is that tick's error, and
// what raises around it (a lock or a wait the system refuses) fails the tick under
// way and ends the thread, as a failed tick ends the slideshow.
void ReadAhead::run(State& state) {
    try {
        const ReadingCancel cancel(state.stopping);
        for (;;) {
            std::vector<MonitorLayout> monitors;
            std::vector<std::unique_ptr<TGraphic>> retired;
            std::vector<PictureList> retiredLists;
            PictureList changed;
            std::function<void(const RenderedPicture&)> upload;
            bool requested = false;
            {
                std::unique_lock<std::mutex> lock(state.mutex);
                state.wake.wait(lock, [&state] {
                    return state.requested || !state.retired.empty() || !state.retiredLists.empty() ||
                           state.changedList || state.stopping;
                });
                if (state.stopping) return;
                retired.swap(state.retired);
                retiredLists.swap(state.retiredLists);
                changed.swap(state.changedList);
                requested = state.requested;
                state.requested = false;
                monitors.swap(state.request);
                if (requested) upload = state.upload;
            }
            retired.clear();
            retiredLists.clear();
            if (changed) {
                ::ChangeList(state.show, std::move(changed), store::FreshSeed());
                state.listForTick = state.show.FPictureList;
            }
            if (requested) publish(state, prepare(state, monitors, upload));
        }
    } catch (...) {
        PreparedTick failed;
        failed.error = std::current_exception();
        try {
            publish(state, std::move(failed));
        } catch (...) {
            // Not even the lock: nothing can be handed over.
        }
    }
}

void ReadAhead::publish(State& state, PreparedTick tick) {
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.busy || state.stopping) return;
        state.ready = std::move(tick);
        state.busy = false;
    }
    std::lock_guard<std::mutex> lock(state.onReadyMutex);
    if (state.stopping || !state.onReady) return;
    try {
        state.onReady();
    } catch (...) {
        // The window finds the tick ready at its next tick all the same.
    }
}

// Drawn once here, beside its picture: the window only blends it. Without the
// memory for it the picture comes without its caption.
std::shared_ptr<const CaptionPixels> ReadAhead::makeCaption(const SlideShow& show, size_t monitor,
                                                            const TGraphic* picture, const MonitorLayout& layout) {
    if (!picture || monitor >= show.FShownPaths.size()) return nullptr;
    try {
        return MakeCaption(show.FCaptionStyle, show.FShownPaths[monitor], *picture,
                           Rect(layout.left, layout.top, layout.left + layout.width, layout.top + layout.height),
                           layout.caption);
    } catch (...) {
        return nullptr;
    }
}

PreparedTick ReadAhead::prepare(State& state, const std::vector<MonitorLayout>& monitors,
                                const std::function<void(const RenderedPicture&)>& upload) noexcept {
    PreparedTick tick;
    try {
        // The place kept is found by its paths, in the newest list too.
        if (state.orderStart) {
            const OrderStart start = *state.orderStart;
            state.orderStart.reset();
            tick.places = store::ReadPositionFile(start.positionsPath);
            const auto kept = tick.places->find(start.slot);
            StartOrder(state.show, start.order, kept != tick.places->end() ? &kept->second : nullptr, start.seed);
            tick.order = start.order;
        }
        while (state.images.size() < monitors.size()) {
            state.images.push_back(std::make_unique<TImage>());
            state.images.back()->SetCenter(true);
        }
        std::vector<TImage*> images;
        for (size_t m = 0; m < monitors.size(); ++m) {
            TImage& image = *state.images[m];
            image.SetParentClientSize(monitors[m].width, monitors[m].height);
            image.SetParentOrigin(monitors[m].left, monitors[m].top);
            image.Picture().Release();
            images.push_back(&image);
        }
        NoTimer timer;
        ShowNextPictures(state.show, images, timer, state.fileExists);
        if (state.show.FMotion != store::moNone) prepareMotion(state, tick, images);
        for (size_t m = 0; m < images.size(); ++m) {
            tick.captions.push_back(makeCaption(state.show, m, images[m]->Picture().Graphic(), monitors[m]));
            tick.pictures.push_back(images[m]->Picture().Release());
            if (!upload) continue;
            // Without the memory for its copy the picture is not drawn; the run goes on.
            std::shared_ptr<const RenderedPicture> rendered =
                MakeRendered(tick.pictures.back().get(), tick.captions.back().get());
            // The renderer's pixels are the picture's from now on: it is held once.
            if (rendered && rendered->picture) tick.pictures.back()->ReleasePrepared();
            if (rendered) upload(*rendered);
            tick.rendered.push_back(std::move(rendered));
        }
        tick.slideIndex = state.show.FSlideIndex;
        tick.rounds = state.show.FRounds;
        tick.list = std::move(state.listForTick);
    } catch (...) {
        PreparedTick failed;
        failed.error = std::current_exception();
        return failed;
    }
    return tick;
}

// Each new picture is drawn at the largest zoom of its path, only the part of it that
// can come into view.
void ReadAhead::prepareMotion(State& state, PreparedTick& tick, const std::vector<TImage*>& images) {
    state.shownOn.resize(images.size());
    tick.paths.resize(images.size());
    std::vector<TGraphic::Drawing> drawings;
    for (size_t m = 0; m < images.size(); ++m) {
        TImage& image = *images[m];
        TGraphic* graphic = image.Picture().Graphic();
        if (!graphic || graphic->Empty()) continue;
        const TRect area = ParentArea(image);
        const TRect inArea = image.PictureRect();
        const TRect placed =
            Rect(inArea.Left + area.Left, inArea.Top + area.Top, inArea.Right + area.Left, inArea.Bottom + area.Top);
        const MotionPath path =
            PlanMotion(state.show.FMotion, state.shownOn[m]++, state.show.FMotionSeed + m, placed, area);
        int width = 0, height = 0;
        PreparedSize(path, placed, graphic->Width(), graphic->Height(), width, height);
        drawings.push_back(
            {graphic, Rect(0, 0, width, height), PreparedPart(path, placed, SeenBounds(image), width, height)});
        tick.paths[m] = path;
    }
    // One picture on every monitor is decoded once for all their paths.
    if (state.show.FMonitors == store::mmSamePicture) {
        TGraphic::PrepareTogether(drawings);
    } else {
        for (const TGraphic::Drawing& drawing : drawings)
            drawing.graphic->Prepare(drawing.destination, drawing.visible);
    }
}

std::vector<std::unique_ptr<TGraphic>> ShowPreparedTick(SlideShow& show, PreparedTick tick,
                                                        const std::vector<TImage*>& images) {
    if (tick.error) std::rethrow_exception(tick.error);
    std::vector<std::unique_ptr<TGraphic>> replaced;
    for (size_t m = 0; m < images.size() && m < tick.pictures.size(); ++m) {
        if (!tick.pictures[m]) continue;
        TImage& image = *images[m];
        replaced.push_back(image.Picture().Release());
        image.Picture().Take(std::move(tick.pictures[m]));
        // Drawn already for this layout: nothing is decoded here, also where the
        // drawing failed part-way (the next tick's reading tries again).
        LayoutPicture(image, show.FSizeMode);
        image.SetVisible(true);
    }
    if (tick.order) show.FOrder = *tick.order;
    show.FSlideIndex = tick.slideIndex;
    show.FRounds = std::move(tick.rounds);
    if (tick.list) show.FPictureList = std::move(tick.list);
    return replaced;
}
