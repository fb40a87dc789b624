#include "picture/Graphics.h"

#include "picture/ColourPlanes.h"
#include "picture/Resample.h"
#include "picture/RowWorker.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// The sink at the end of a reader: each row through the graphic's transform (on a
// copy, since the reader's row is its own), then into the resampler. A large
// picture's rows go there on a second thread while the reader decodes on.
//
// Everything is settled in Begin, before the first row: the format the resampler
// takes, whether rows come as planes, the bytes of a row as the reader pushes it,
// and the second thread. Nothing of it changes afterwards.
class ResamplingSink : public RowSink {
public:
    ResamplingSink(int drawnWidth, int drawnHeight, const TRect& inside, resample::PixelRows output,
                   const RowTransform* transform)
        : drawnWidth_(drawnWidth), drawnHeight_(drawnHeight), inside_(inside), output_(output), transform_(transform) {}

    TRect Begin(int width, int height, RowFormat format) override {
        bool planes = false;
        return begin(width, height, format, false, planes);
    }
    TRect Begin(int width, int height, RowFormat format, bool& planes) override {
        return begin(width, height, format, true, planes);
    }
    void PushRow(const uint8_t* pixels) override {
        if (!resampler_) return;
        if (worker_) {
            if (pixels == worker_->NextRow()) return worker_->Commit();
            worker_->Push(pixels);
            return;
        }
        if (transform_) {
            row_.assign(pixels, pixels + rowBytes_);
            process(row_.data());
        } else {
            resampler_->PushRow(pixels);
        }
    }
    uint8_t* RowSpace(int rows) override { return worker_ ? worker_->NextRows(rows) : nullptr; }
    bool Done() const override {
        return !resampler_ || ReadingCancel::Requested() || (worker_ ? worker_->Done() : resampler_->Done());
    }
    // Waits for the rows still on their way; raises what their processing raised.
    void Finish() {
        if (worker_) worker_->Finish();
    }
    // After the reader raised: lets the rows on their way be processed, whatever
    // their processing raises, so that what was decoded is drawn.
    void Abandon() noexcept {
        try {
            Finish();
        } catch (...) {
            // The reader's failure is the one that counts.
        }
    }

    int RowsWritten() const { return resampler_ ? resampler_->RowsWritten() : 0; }
    bool Opaque() const { return !pixelFormat_.alpha; }

    // Pictures of fewer pixels decode too fast for a second thread to pay.
    static constexpr int64_t kSecondThreadFrom = int64_t{1} << 19;

private:
    // Planes are taken where they are offered for whole rows from the top and a second
    // thread pays, and turned into colours there, and only there: on the reader's
    // thread the reader's own conversion is as fast. They become pixels of four
    // bytes, which the resampler then takes instead of three.
    TRect begin(int width, int height, RowFormat format, bool planesOffered, bool& planes) {
        planes = false;
        pixelFormat_ = format;
        resampler_ = resampler(width, height, format);
        const TRect needed =
            Rect(resampler_->FirstColumn(), resampler_->FirstRow(), resampler_->EndColumn(), resampler_->EndRow());
        rowPixels_ = needed.Width();
        rowBytes_ = static_cast<size_t>(std::max(rowPixels_, 0)) * static_cast<size_t>(format.channels);
        if (!paysForSecondThread(width, height, needed)) return needed;
        const bool takePlanes = planesOffered && format.channels == 3 && !format.alpha && !format.cmyk &&
                                needed.Left == 0 && needed.Top == 0 && needed.Width() == width;
        if (takePlanes) {
            pixelFormat_ = RowFormat(4);
            resampler_ = resampler(width, height, pixelFormat_);
            converted_.resize(static_cast<size_t>(rowPixels_) * 4);
        }
        try {
            worker_ = std::make_unique<RowWorker>(
                rowBytes_, [this](uint8_t* row) { process(row); }, [this] { return resampler_->Done(); });
            planes_ = planes = takePlanes;
        } catch (const std::system_error&) {
            // No thread to be had: the rows are processed here.
        } catch (const std::bad_alloc&) {
            // Nor without memory for the rows on their way.
        }
        if (takePlanes && !planes) {
            pixelFormat_ = format;
            resampler_ = resampler(width, height, format);
        }
        return needed;
    }
    std::unique_ptr<resample::Resampler> resampler(int width, int height, RowFormat format) const {
        return std::make_unique<resample::Resampler>(width, height, drawnWidth_, drawnHeight_, inside_, format,
                                                     output_);
    }
    // Rows drawn at the size decoded without a colour transform are only copied:
    // too little work to hand to another thread.
    bool paysForSecondThread(int width, int height, const TRect& needed) const {
        const bool rowWork = width != drawnWidth_ || height != drawnHeight_ || transform_;
        return rowWork && int64_t{needed.Width()} * needed.Height() >= kSecondThreadFrom &&
               std::thread::hardware_concurrency() > 1;
    }
    // A row of our own: turned from planes into colours, transformed in place, then
    // resampled.
    void process(uint8_t* row) {
        if (planes_) {
            PlanesToPixels(row, row + rowPixels_, row + 2 * rowPixels_, converted_.data(), rowPixels_);
            row = converted_.data();
        }
        if (transform_) transform_->Apply(row, rowPixels_, pixelFormat_);
        resampler_->PushRow(row);
    }

    int drawnWidth_;
    int drawnHeight_;
    TRect inside_;
    resample::PixelRows output_;
    const RowTransform* transform_;
    std::unique_ptr<resample::Resampler> resampler_;
    RowFormat pixelFormat_;  // of the rows the resampler takes
    int rowPixels_ = 0;      // of each row pushed
    size_t rowBytes_ = 0;    // of each row as the reader pushes it
    bool planes_ = false;    // the reader pushes planes
    std::vector<uint8_t> row_;
    std::vector<uint8_t> converted_;     // the second thread's row of colours from planes
    std::unique_ptr<RowWorker> worker_;  // last: stopped before the rest goes
};

// The rows of one decode for several drawings of a picture: each sink gets the rows
// and the columns it asked for, out of the span of them all.
class FanOutSink : public RowSink {
public:
    explicit FanOutSink(std::vector<ResamplingSink*> sinks) : sinks_(std::move(sinks)) {}

    TRect Begin(int width, int height, RowFormat format) override {
        channels_ = static_cast<size_t>(format.channels);
        needed_.clear();
        span_ = Rect(0, 0, 0, 0);
        bool any = false;
        for (ResamplingSink* sink : sinks_) {
            const TRect needed = sink->Begin(width, height, format);
            const bool empty = needed.Width() <= 0 || needed.Height() <= 0;
            needed_.push_back(empty ? Rect(0, 0, 0, 0) : needed);
            if (empty) continue;
            span_ = any ? Rect(std::min(span_.Left, needed.Left), std::min(span_.Top, needed.Top),
                               std::max(span_.Right, needed.Right), std::max(span_.Bottom, needed.Bottom))
                        : needed;
            any = true;
        }
        row_ = span_.Top;
        return span_;
    }
    void PushRow(const uint8_t* pixels) override {
        for (size_t i = 0; i < sinks_.size(); ++i)
            if (Wants(i)) sinks_[i]->PushRow(pixels + static_cast<size_t>(needed_[i].Left - span_.Left) * channels_);
        ++row_;
    }
    bool Done() const override {
        for (size_t i = 0; i < sinks_.size(); ++i)
            if (row_ < needed_[i].Bottom && !sinks_[i]->Done()) return false;
        return true;
    }

private:
    bool Wants(size_t i) const { return row_ >= needed_[i].Top && row_ < needed_[i].Bottom && !sinks_[i]->Done(); }

    std::vector<ResamplingSink*> sinks_;
    std::vector<TRect> needed_;
    TRect span_;
    int row_ = 0;
    size_t channels_ = 0;
};

thread_local const std::atomic<bool>* readingCancel = nullptr;

TRect Offset(const TRect& rect, int dx, int dy) {
    return Rect(rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy);
}

}  // namespace

ReadingCancel::ReadingCancel(const std::atomic<bool>& flag) : previous_(readingCancel) { readingCancel = &flag; }
ReadingCancel::~ReadingCancel() { readingCancel = previous_; }
bool ReadingCancel::Requested() { return readingCancel && readingCancel->load(std::memory_order_relaxed); }
const std::atomic<bool>* ReadingCancel::Flag() { return readingCancel; }

void TGraphic::Prepare(const TRect& destination, const TRect& visible) {
    if (Empty() || visible.Width() <= 0 || visible.Height() <= 0) return;
    if (surface_.Finished(destination, visible)) return;
    try {
        render(destination, visible);
    } catch (...) {
        // Out of memory before any row: nothing is drawn, and the next prepare tries
        // again.
    }
}

// One graphic's drawing: its surface made ready for the areas, the sink its rows go
// into, and afterwards the rows drawn turned into the surface.
struct TGraphic::Rendering {
    Rendering(TGraphic& graphic, const TRect& destination, const TRect& visible)
        : graphic_(graphic), destination_(destination), visible_(visible) {}

    // False when there is no memory to draw into.
    bool Begin() {
        Surface& surface = graphic_.surface_;
        if (!surface.Reset(destination_, visible_)) return false;
        orientation_ = graphic_.PictureOrientation();
        const bool swap = SwapsAxes(orientation_);
        storedWidth_ = swap ? destination_.Height() : destination_.Width();
        storedHeight_ = swap ? destination_.Width() : destination_.Height();
        const TRect inside = Offset(visible_, -destination_.Left, -destination_.Top);
        storedInside_ = StoredRect(orientation_, inside, storedWidth_, storedHeight_);
        output_ = {surface.Row(0), surface.Stride()};
        if (orientation_ != Orientation::Normal) {
            const size_t stride = static_cast<size_t>(storedInside_.Width());
            uint32_t* scratch = surface.Scratch().Reserve(stride * static_cast<size_t>(storedInside_.Height()));
            if (!scratch) return false;
            output_ = {scratch, stride};
        }
        sink_ = std::make_unique<ResamplingSink>(storedWidth_, storedHeight_, storedInside_, output_,
                                                 graphic_.ColourTransform());
        return true;
    }
    TGraphic& Graphic() { return graphic_; }
    ResamplingSink& Sink() { return *sink_; }
    int StoredWidth() const { return storedWidth_; }
    int StoredHeight() const { return storedHeight_; }

    // The rows written (a reader may stop early at damaged data), as shown.
    void End(bool finished) {
        Surface& surface = graphic_.surface_;
        const TRect storedDrawn =
            Rect(storedInside_.Left, storedInside_.Top, storedInside_.Right, storedInside_.Top + sink_->RowsWritten());
        TRect drawn = StoredRect(Inverse(orientation_), storedDrawn, destination_.Width(), destination_.Height());
        if (orientation_ != Orientation::Normal && drawn.Width() > 0 && drawn.Height() > 0) {
            const TRect drawnInSurface =
                Offset(drawn, destination_.Left - visible_.Left, destination_.Top - visible_.Top);
            OrientPixels(orientation_, output_.first, output_.stride, storedInside_, storedWidth_, storedHeight_,
                         surface.Row(drawnInSurface.Top) + drawnInSurface.Left, surface.Stride(), drawn);
        }
        if (drawn.Width() <= 0 || drawn.Height() <= 0) drawn = Rect(0, 0, 0, 0);
        surface.SetDrawn(Offset(drawn, destination_.Left, destination_.Top), sink_->Opaque(), finished);
    }

private:
    TGraphic& graphic_;
    const TRect destination_;
    const TRect visible_;
    Orientation orientation_ = Orientation::Normal;
    int storedWidth_ = 0;
    int storedHeight_ = 0;
    TRect storedInside_;
    resample::PixelRows output_{nullptr, 0};
    std::unique_ptr<ResamplingSink> sink_;
};

// File -> reader -> rows at the reader's scale -> transform -> resampler (stored
// orientation) -> orientation step -> surface.
void TGraphic::render(const TRect& destination, const TRect& visible) {
    Rendering rendering(*this, destination, visible);
    if (!rendering.Begin()) return;
    bool finished = true;
    try {
        Decode(rendering.Sink(), rendering.StoredWidth(), rendering.StoredHeight());
        rendering.Sink().Finish();
        finished = !ReadingCancel::Requested();
    } catch (...) {
        // Out of memory part-way: the rows drawn so far are shown, and the next
        // prepare of this layout tries again.
        rendering.Sink().Abandon();
        finished = false;
    }
    rendering.End(finished);
}

void TGraphic::PrepareTogether(const std::vector<Drawing>& drawings) {
    std::vector<std::unique_ptr<Rendering>> renderings;
    std::vector<ResamplingSink*> sinks;
    int drawnWidth = 0, drawnHeight = 0;
    try {
        for (const Drawing& drawing : drawings) {
            TGraphic* graphic = drawing.graphic;
            if (!graphic || graphic->Empty() || drawing.visible.Width() <= 0 || drawing.visible.Height() <= 0) continue;
            if (graphic->surface_.Finished(drawing.destination, drawing.visible)) continue;
            auto rendering = std::make_unique<Rendering>(*graphic, drawing.destination, drawing.visible);
            if (!rendering->Begin()) continue;
            drawnWidth = std::max(drawnWidth, rendering->StoredWidth());
            drawnHeight = std::max(drawnHeight, rendering->StoredHeight());
            sinks.push_back(&rendering->Sink());
            renderings.push_back(std::move(rendering));
        }
    } catch (...) {
        // Out of memory before any row: the drawings made ready draw nothing, and
        // the next prepare tries again.
        for (auto& rendering : renderings) rendering->End(false);
        return;
    }
    if (renderings.empty()) return;
    bool finished = true;
    try {
        // One drawing left takes the rows itself (planes and room for rows included).
        FanOutSink fanOut(sinks);
        RowSink& sink = sinks.size() == 1 ? static_cast<RowSink&>(*sinks.front()) : fanOut;
        // At the largest drawn size: each resampler takes its own size from there.
        renderings.front()->Graphic().Decode(sink, drawnWidth, drawnHeight);
        for (ResamplingSink* each : sinks) each->Finish();
        finished = !ReadingCancel::Requested();
    } catch (...) {
        for (ResamplingSink* each : sinks) each->Abandon();
        finished = false;
    }
    for (auto& rendering : renderings) rendering->End(finished);
}

TRect TGraphic::OpaqueArea(const PixelBuffer& target, const TRect& destination, const TRect& clip) {
    const TRect visible = resample::VisibleArea(target, destination, clip);
    if (resample::IsEmpty(visible)) return Rect(0, 0, 0, 0);
    Prepare(destination, visible);
    if (!surface_.Holds(destination, visible) || !surface_.Opaque()) return Rect(0, 0, 0, 0);
    return Intersection(surface_.Drawn(), visible);
}

void TGraphic::Draw(PixelBuffer& target, const TRect& destination, const TRect& clip) {
    const TRect visible = resample::VisibleArea(target, destination, clip);
    if (resample::IsEmpty(visible)) return;
    Prepare(destination, visible);
    if (surface_.Holds(destination, visible)) surface_.BlendInto(target, visible);
}
