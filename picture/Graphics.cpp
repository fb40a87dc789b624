#include "picture/Graphics.h"

#include "picture/ColourPlanes.h"
#include "picture/Resample.h"
#include "picture/RowWorker.h"

#include <algorithm>
#include <system_error>
#include <thread>

PixelBuffer::PixelBuffer(int width, int height, uint32_t fill)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), fill) {}

void PixelBuffer::Fill(const TRect& area, uint32_t pixel) {
    const int left = std::max(area.Left, 0);
    const int top = std::max(area.Top, 0);
    const int right = std::min(area.Right, width_);
    const int bottom = std::min(area.Bottom, height_);
    if (left >= right) return;
    for (int y = top; y < bottom; ++y) std::fill(Row(y) + left, Row(y) + right, pixel);
}

void PixelBuffer::FillAround(const TRect& kept, uint32_t pixel) {
    const TRect inner = Intersection(kept, Rect(0, 0, width_, height_));
    if (inner.Width() <= 0 || inner.Height() <= 0) return Fill(Rect(0, 0, width_, height_), pixel);
    Fill(Rect(0, 0, width_, inner.Top), pixel);
    Fill(Rect(0, inner.Top, inner.Left, inner.Bottom), pixel);
    Fill(Rect(inner.Right, inner.Top, width_, inner.Bottom), pixel);
    Fill(Rect(0, inner.Bottom, width_, height_), pixel);
}

void PixelBuffer::Resize(int width, int height) {
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    pixels_.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_));
}

namespace {

// The sink at the end of a reader: each row through the graphic's transform (on a
// copy, since the reader's row is its own), then into the resampler. A large
// picture's rows go there on a second thread while the reader decodes on.
class ResamplingSink : public RowSink {
public:
    ResamplingSink(int drawnWidth, int drawnHeight, const TRect& inside, resample::PixelRows output,
                   const RowTransform* transform)
        : drawnWidth_(drawnWidth), drawnHeight_(drawnHeight), inside_(inside), output_(output), transform_(transform) {}

    TRect Begin(int width, int height, RowFormat format) override {
        resampler_ =
            std::make_unique<resample::Resampler>(width, height, drawnWidth_, drawnHeight_, inside_, format, output_);
        width_ = width;
        height_ = height;
        format_ = format;
        const TRect needed =
            Rect(resampler_->FirstColumn(), resampler_->FirstRow(), resampler_->EndColumn(), resampler_->EndRow());
        if (paysForSecondThread(width, height, needed)) {
            try {
                worker_ = std::make_unique<RowWorker>(
                    rowBytes(), [this](uint8_t* row) { process(row); }, [this] { return resampler_->Done(); });
            } catch (const std::system_error&) {
                // No thread to be had: the rows are processed here.
            } catch (const std::bad_alloc&) {
                // Nor without memory for the rows on their way.
            }
        }
        return needed;
    }
    void PushRow(const uint8_t* pixels) override {
        if (!resampler_) return;
        if (worker_) {
            if (pixels == worker_->NextRow()) return worker_->Commit();
            worker_->Push(pixels);
            return;
        }
        if (transform_) {
            row_.assign(pixels, pixels + rowBytes());
            process(row_.data());
        } else {
            resampler_->PushRow(pixels);
        }
    }
    uint8_t* RowSpace(int rows) override { return worker_ ? worker_->NextRows(rows) : nullptr; }
    // Planes are turned into colours on the second thread, and only there: on the
    // reader's thread the reader's own conversion is as fast. They become pixels of
    // four bytes, which the resampler then takes instead of three.
    bool TakePlanes() override {
        if (!worker_ || format_.channels != 3 || format_.alpha || format_.cmyk) return false;
        const RowFormat pixels(4);
        resampler_ =
            std::make_unique<resample::Resampler>(width_, height_, drawnWidth_, drawnHeight_, inside_, pixels, output_);
        format_ = pixels;
        converted_.resize(rowBytes());
        planes_ = true;
        return true;
    }
    bool Done() const override { return !resampler_ || (worker_ ? worker_->Done() : resampler_->Done()); }
    // Waits for the rows still on their way; raises what their processing raised.
    void Finish() {
        if (worker_) worker_->Finish();
    }

    int RowsWritten() const { return resampler_ ? resampler_->RowsWritten() : 0; }
    bool Opaque() const { return !format_.alpha; }

    // Pictures of fewer pixels decode too fast for a second thread to pay.
    static constexpr int64_t kSecondThreadFrom = int64_t{1} << 19;

private:
    // Rows drawn at the size decoded without a colour transform are only copied:
    // too little work to hand to another thread.
    bool paysForSecondThread(int width, int height, const TRect& needed) const {
        const bool rowWork = width != drawnWidth_ || height != drawnHeight_ || transform_;
        return rowWork && int64_t{needed.Width()} * needed.Height() >= kSecondThreadFrom &&
               std::thread::hardware_concurrency() > 1;
    }
    int rowPixels() const { return resampler_->EndColumn() - resampler_->FirstColumn(); }
    size_t rowBytes() const { return static_cast<size_t>(rowPixels()) * static_cast<size_t>(format_.channels); }
    // A row of our own: turned from planes into colours, transformed in place, then
    // resampled.
    void process(uint8_t* row) {
        if (planes_) {
            const int count = rowPixels();
            PlanesToPixels(row, row + count, row + 2 * count, converted_.data(), count);
            row = converted_.data();
        }
        if (transform_) transform_->Apply(row, rowPixels(), format_);
        resampler_->PushRow(row);
    }

    int drawnWidth_;
    int drawnHeight_;
    TRect inside_;
    resample::PixelRows output_;
    const RowTransform* transform_;
    std::unique_ptr<resample::Resampler> resampler_;
    int width_ = 0;  // of the rows the reader produces
    int height_ = 0;
    RowFormat format_;
    std::vector<uint8_t> row_;
    bool planes_ = false;
    std::vector<uint8_t> converted_;     // the second thread's row of colours from planes
    std::unique_ptr<RowWorker> worker_;  // last: stopped before the rest goes
};

TRect Offset(const TRect& rect, int dx, int dy) {
    return Rect(rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy);
}

}  // namespace

void TGraphic::Prepare(const TRect& destination, const TRect& visible) {
    if (Empty() || visible.Width() <= 0 || visible.Height() <= 0) return;
    if (surface_.Holds(destination, visible)) return;
    try {
        render(destination, visible);
    } catch (...) {
        // Out of memory: what was rendered before the failure stays.
    }
}

// File -> reader -> rows at the reader's scale -> transform -> resampler (stored
// orientation) -> orientation step -> surface.
void TGraphic::render(const TRect& destination, const TRect& visible) {
    if (!surface_.Reset(destination, visible)) return;
    const Orientation orientation = PictureOrientation();
    const bool swap = SwapsAxes(orientation);
    const int storedWidth = swap ? destination.Height() : destination.Width();
    const int storedHeight = swap ? destination.Width() : destination.Height();
    const TRect inside = Offset(visible, -destination.Left, -destination.Top);
    const TRect storedInside = StoredRect(orientation, inside, storedWidth, storedHeight);

    resample::PixelRows output{surface_.Row(0), surface_.Stride()};
    if (orientation != Orientation::Normal) {
        const size_t stride = static_cast<size_t>(storedInside.Width());
        uint32_t* scratch = surface_.Scratch().Reserve(stride * static_cast<size_t>(storedInside.Height()));
        if (!scratch) return;
        output = {scratch, stride};
    }
    ResamplingSink sink(storedWidth, storedHeight, storedInside, output, ColourTransform());
    Decode(sink, storedWidth, storedHeight);
    sink.Finish();

    // The rows written (a reader may stop early at damaged data), as shown.
    const TRect storedDrawn =
        Rect(storedInside.Left, storedInside.Top, storedInside.Right, storedInside.Top + sink.RowsWritten());
    TRect drawn = StoredRect(Inverse(orientation), storedDrawn, destination.Width(), destination.Height());
    if (orientation != Orientation::Normal && drawn.Width() > 0 && drawn.Height() > 0) {
        const TRect drawnInSurface = Offset(drawn, destination.Left - visible.Left, destination.Top - visible.Top);
        OrientPixels(orientation, output.first, output.stride, storedInside, storedWidth, storedHeight,
                     surface_.Row(drawnInSurface.Top) + drawnInSurface.Left, surface_.Stride(), drawn);
    }
    if (drawn.Width() <= 0 || drawn.Height() <= 0) drawn = Rect(0, 0, 0, 0);
    surface_.SetDrawn(Offset(drawn, destination.Left, destination.Top), sink.Opaque());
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
