#include "show/ReadAhead.h"

#include "base/SysUtils.h"
#include "show/Placement.h"

namespace {

// The reading thread's slide timer: it only paces the window's.
class NoTimer : public IntervalTimer {
public:
    int Interval() const override { return interval_; }
    void SetInterval(int milliseconds) override { interval_ = milliseconds; }

private:
    int interval_ = 0;
};

}  // namespace

ReadAhead::ReadAhead(const SlideShow& show, std::function<void()> onReady, FileExistsTest fileExists)
    : fileExists_(std::move(fileExists)), onReady_(std::move(onReady)) {
    show_.FPictureList = show.FPictureList;
    show_.FSlideIndex = show.FSlideIndex;
    show_.FOrder = show.FOrder;
    show_.FRounds = show.FRounds;
    show_.FInterval = show.FInterval;
    show_.FSizeMode = show.FSizeMode;
    show_.FAutoRotate = show.FAutoRotate;
    show_.FMonitors = show.FMonitors;
    show_.FMatchShape = show.FMatchShape;
    show_.FMotion = show.FMotion;
    show_.FMotionSeed = show.FMotionSeed;
    thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void ReadAhead::Start(const std::vector<MonitorLayout>& monitors) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (busy_ || ready_) return;
        request_ = monitors;
        requested_ = true;
        busy_ = true;
    }
    wake_.notify_one();
}

bool ReadAhead::Ready() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ready_.has_value();
}

bool ReadAhead::Pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return busy_ || ready_;
}

PreparedTick ReadAhead::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    PreparedTick tick = std::move(*ready_);
    ready_.reset();
    return tick;
}

void ReadAhead::Retire(std::vector<std::unique_ptr<TGraphic>> pictures) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& picture : pictures)
            if (picture) retired_.push_back(std::move(picture));
    }
    wake_.notify_one();
}

void ReadAhead::run() {
    ReadingCancel cancel(stopping_);
    for (;;) {
        std::vector<MonitorLayout> monitors;
        std::vector<std::unique_ptr<TGraphic>> retired;
        bool requested = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return requested_ || !retired_.empty() || stopping_; });
            if (stopping_) return;
            retired.swap(retired_);
            requested = requested_;
            requested_ = false;
            monitors = request_;
        }
        retired.clear();
        if (!requested) continue;
        PreparedTick tick = prepare(monitors);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) return;
            ready_ = std::move(tick);
            busy_ = false;
        }
        if (onReady_) onReady_();
    }
}

PreparedTick ReadAhead::prepare(const std::vector<MonitorLayout>& monitors) {
    while (images_.size() < monitors.size()) {
        images_.push_back(std::make_unique<TImage>());
        images_.back()->SetCenter(true);
    }
    std::vector<TImage*> images;
    for (size_t m = 0; m < monitors.size(); ++m) {
        TImage& image = *images_[m];
        image.SetParentClientSize(monitors[m].width, monitors[m].height);
        image.SetParentOrigin(monitors[m].left, monitors[m].top);
        image.Picture().Release();
        images.push_back(&image);
    }
    PreparedTick tick;
    NoTimer timer;
    try {
        ShowNextPictures(show_, images, timer, fileExists_);
    } catch (const std::exception& error) {
        tick.error = error.what();
    }
    if (!tick.error && show_.FMotion != store::moNone) prepareMotion(tick, images);
    for (TImage* image : images) tick.pictures.push_back(image->Picture().Release());
    tick.slideIndex = show_.FSlideIndex;
    tick.rounds = show_.FRounds;
    return tick;
}

// Each new picture is drawn at the largest zoom of its path, only the part of it that
// can come into view.
void ReadAhead::prepareMotion(PreparedTick& tick, const std::vector<TImage*>& images) {
    shownOn_.resize(images.size());
    tick.paths.resize(images.size());
    for (size_t m = 0; m < images.size(); ++m) {
        TImage& image = *images[m];
        TGraphic* graphic = image.Picture().Graphic();
        if (!graphic || graphic->Empty()) continue;
        const TRect area = ParentArea(image);
        const TRect inArea = image.PictureRect();
        const TRect placed =
            Rect(inArea.Left + area.Left, inArea.Top + area.Top, inArea.Right + area.Left, inArea.Bottom + area.Top);
        const MotionPath path = PlanMotion(show_.FMotion, shownOn_[m]++, show_.FMotionSeed + m, placed, area);
        int width = 0, height = 0;
        PreparedSize(path, placed, graphic->Width(), graphic->Height(), width, height);
        graphic->Prepare(Rect(0, 0, width, height), PreparedPart(path, placed, SeenBounds(image), width, height));
        tick.paths[m] = path;
    }
}

std::vector<std::unique_ptr<TGraphic>> ShowPreparedTick(SlideShow& show, PreparedTick tick,
                                                        const std::vector<TImage*>& images) {
    if (tick.error) throw Exception(*tick.error);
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
    show.FSlideIndex = tick.slideIndex;
    show.FRounds = std::move(tick.rounds);
    return replaced;
}
