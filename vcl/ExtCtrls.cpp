/*
 * Keeps a picture control's bounds in step with its picture and its parent's client area, and
 * turns them into drawing requests for the graphic. A new picture reaches adjustSize through
 * OnChange. Changes of size, alignment or client area pass through applyAlignment, so the
 * alignment has the last word. Layout is relative to the client area; the parent origin is added
 * only where rectangles are set against the pixel buffer or handed to the graphic.
 */
#include "vcl/ExtCtrls.h"

#include <algorithm>

namespace {

TRect moved(const TRect& rect, int dx, int dy) {
    return Rect(rect.Left + dx, rect.Top + dy, rect.Right + dx, rect.Bottom + dy);
}

}  // namespace

void TPicture::Assign(const TGraphic* graphic) {
    // The clone is made before the old graphic is released, so a picture can be assigned its own
    // graphic.
    graphic_ = graphic ? graphic->Clone() : nullptr;
    if (OnChange) OnChange();
}

void TPicture::Take(std::unique_ptr<TGraphic> graphic) {
    graphic_ = std::move(graphic);
    if (OnChange) OnChange();
}

TImage::TImage() {
    // Capturing this holds because TImage cannot be copied.
    picture_.OnChange = [this] {
        if (autoSize_) adjustSize();
    };
}

void TImage::SetBounds(int left, int top, int width, int height) {
    bounds_ = Rect(left, top, left + width, top + height);
    applyAlignment();
}

void TImage::SetParentClientSize(int width, int height) {
    parentWidth_ = width;
    parentHeight_ = height;
    applyAlignment();
}

void TImage::SetParentOrigin(int left, int top) {
    parentLeft_ = left;
    parentTop_ = top;
}

void TImage::SetAlign(TAlign align) {
    align_ = align;
    applyAlignment();
}

void TImage::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    if (autoSize_) adjustSize();
}

void TImage::applyAlignment() {
    // The earlier bounds are not kept: going back to alNone leaves the control at the client
    // area's size.
    if (align_ == alClient) bounds_ = Rect(0, 0, parentWidth_, parentHeight_);
}

// The natural size of the picture, 0 by 0 without one; the alignment to the client
// area then takes the size back.
void TImage::adjustSize() { SetBounds(Left(), Top(), picture_.Width(), picture_.Height()); }

TRect TImage::PictureRect() const {
    if (stretch_) return bounds_;
    const int pictureWidth = picture_.Width();
    const int pictureHeight = picture_.Height();
    int left = bounds_.Left;
    int top = bounds_.Top;
    if (center_) {
        // Division toward zero: a picture wider than the control by an odd number of
        // pixels loses the extra one at the right.
        left += (Width() - pictureWidth) / 2;
        // A picture 101 high in a control 50 high gives -51 / 2 = -25: 25 rows are cut off at the
        // top and 26 at the bottom.
        top += (Height() - pictureHeight) / 2;
    }
    return Rect(left, top, left + pictureWidth, top + pictureHeight);
}

void TImage::Prepare() const { PrepareTogether({this}); }

void TImage::PrepareTogether(const std::vector<const TImage*>& images) {
    std::vector<TGraphic::Drawing> drawings;
    for (const TImage* image : images) {
        TGraphic* graphic = image->picture_.Graphic();
        if (!graphic || graphic->Empty()) continue;
        // The area a paint of the whole client area will ask for.
        const TRect destination = image->PictureRect();
        // Cut in area coordinates, then moved: a control 300 wide in an area 200 wide with origin
        // 1920 shows 1920 to 2120.
        const TRect visible = Intersection(
            Intersection(image->bounds_, Rect(0, 0, image->parentWidth_, image->parentHeight_)), destination);
        if (visible.Width() <= 0 || visible.Height() <= 0) continue;
        drawings.push_back({graphic, moved(destination, image->parentLeft_, image->parentTop_),
                            moved(visible, image->parentLeft_, image->parentTop_)});
    }
    TGraphic::PrepareTogether(drawings);
}

TRect TImage::paintedArea(const PixelBuffer& target, const TRect& clip) const {
    const TRect bounds = moved(bounds_, parentLeft_, parentTop_);
    // The clip is in the target's pixels, so the bounds must be moved by the origin before they
    // meet it.
    return Intersection(Intersection(bounds, clip), Rect(0, 0, target.Width(), target.Height()));
}

void TImage::Paint(PixelBuffer& target, const TRect& clip) const {
    TGraphic* graphic = picture_.Graphic();
    if (!visible_ || !graphic || graphic->Empty()) return;
    const TRect visible = paintedArea(target, clip);
    if (visible.Width() <= 0 || visible.Height() <= 0) return;
    graphic->Draw(target, moved(PictureRect(), parentLeft_, parentTop_), visible);
}

TRect TImage::OpaqueArea(const PixelBuffer& target, const TRect& clip) const {
    TGraphic* graphic = picture_.Graphic();
    const TRect visible = paintedArea(target, clip);
    // The same conditions under which Paint draws nothing; claiming an area here that Paint skips
    // would leave it unfilled by the form.
    if (!visible_ || !graphic || graphic->Empty() || visible.Width() <= 0 || visible.Height() <= 0)
        return Rect(0, 0, 0, 0);
    return graphic->OpaqueArea(target, moved(PictureRect(), parentLeft_, parentTop_), visible);
}
