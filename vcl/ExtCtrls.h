// The picture control of the class library: a TPicture holding one graphic, and
// TImage, a control without a window of its own that its form paints into the form's
// pixel buffer; and the interval side of a timer. Portable: the form tells the
// control its client area and asks it to paint; nothing here knows Win32.
#pragma once

#include "base/Types.h"
#include "picture/Graphics.h"

#include <functional>
#include <memory>
#include <vector>

// Holds its own copy of one graphic (or none).
class TPicture {
public:
    // Takes an independent copy (TGraphic::Clone), so later loads into the source do
    // not change this picture. A null graphic leaves the picture without one.
    void Assign(const TGraphic* graphic);
    void Assign(const TGraphic& graphic) { Assign(&graphic); }

    // Takes the graphic itself, with what it has drawn: a picture prepared elsewhere
    // comes in without being drawn again.
    void Take(std::unique_ptr<TGraphic> graphic);
    // Gives the graphic up, leaving the picture without one (no OnChange).
    std::unique_ptr<TGraphic> Release() { return std::move(graphic_); }

    TGraphic* Graphic() const { return graphic_.get(); }
    // The graphic's natural size; 0 without a graphic.
    int Width() const { return graphic_ ? graphic_->Width() : 0; }
    int Height() const { return graphic_ ? graphic_->Height() : 0; }

    // Called after each Assign (the owning control resizes itself on it).
    std::function<void()> OnChange;

private:
    std::unique_ptr<TGraphic> graphic_;
};

enum TAlign {
    alNone,   // the control keeps its own bounds
    alClient  // the control covers the parent's whole client area
};

class TImage {
public:
    TImage();
    TImage(const TImage&) = delete;
    TImage& operator=(const TImage&) = delete;

    TPicture& Picture() { return picture_; }
    const TPicture& Picture() const { return picture_; }

    // Bounds in the parent's client coordinates. While aligned to the client area
    // the alignment overrides any bounds set.
    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width(); }
    int Height() const { return bounds_.Height(); }
    TRect BoundsRect() const { return bounds_; }
    void SetBounds(int left, int top, int width, int height);
    void SetLeft(int left) { SetBounds(left, Top(), Width(), Height()); }
    void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }

    // The parent's client area size, told by the form when it changes.
    void SetParentClientSize(int width, int height);
    int ParentClientWidth() const { return parentWidth_; }
    int ParentClientHeight() const { return parentHeight_; }
    // Where that client area starts in the pixels the control paints into: a window
    // over several monitors lays out one control in each monitor's area. Bounds and
    // PictureRect stay relative to the area; only painting is moved.
    void SetParentOrigin(int left, int top);
    int ParentLeft() const { return parentLeft_; }
    int ParentTop() const { return parentTop_; }

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    // While on, the control takes the picture's natural size, as far as its
    // alignment lets it: switching it on sizes the control at once, and so does
    // each new picture while it stays on.
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    // Stretch: the picture is drawn scaled to the control's bounds. Otherwise it is
    // drawn at its natural size, at the control's top left corner, or centred in the
    // control when Center is on.
    bool Stretch() const { return stretch_; }
    void SetStretch(bool stretch) { stretch_ = stretch; }
    bool Center() const { return center_; }
    void SetCenter(bool center) { center_ = center; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

    // Where the picture lands in parent coordinates (it may reach beyond the bounds,
    // which cut it off).
    TRect PictureRect() const;

    // Renders the picture for the present layout inside the parent's client area,
    // so that a later paint only blends it. Done whether shown or not; never raises.
    void Prepare() const;
    // Prepare for controls showing the same picture (copies of one, such as one
    // picture on several monitors), with one decode of it for them all.
    static void PrepareTogether(const std::vector<const TImage*>& images);
    // Draws the picture into the parent's pixel buffer, inside the control's bounds
    // (moved by the parent origin) and the clip only. Nothing when hidden or without a picture.
    void Paint(PixelBuffer& target, const TRect& clip) const;
    // The part of the target that Paint with these arguments covers with opaque
    // pixels: what the parent need not fill first. Empty when nothing is sure.
    TRect OpaqueArea(const PixelBuffer& target, const TRect& clip) const;

private:
    TRect paintedArea(const PixelBuffer& target, const TRect& clip) const;
    void applyAlignment();
    void adjustSize();

    TPicture picture_;
    TRect bounds_;
    int parentWidth_ = 0;
    int parentHeight_ = 0;
    int parentLeft_ = 0;
    int parentTop_ = 0;
    TAlign align_ = alNone;
    bool autoSize_ = false;
    bool stretch_ = false;
    bool center_ = false;
    bool visible_ = true;
};

// What logic that paces itself by a message-driven timer needs of it, so that the
// logic runs in tests without a window.
class IntervalTimer {
public:
    virtual ~IntervalTimer() = default;
    virtual int Interval() const = 0;
    // 0 stops the timer; an interval different from the current one restarts the
    // countdown.
    virtual void SetInterval(int milliseconds) = 0;
};
