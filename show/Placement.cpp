#include "show/Placement.h"

#include <algorithm>

bool ScaleToFit(TImage& control, int target) {
    if (control.Width() == 0) return false;
    // Extended precision, kept through the quotient and the product, decides the last
    // pixel in some cases: 7 by 240 scaled to a height of 480 is 13 wide, not 14.
    const long double ratio = static_cast<long double>(control.Height()) / control.Width();
    const long double side = target;
    if (ratio == 1) {
        control.SetHeight(target);
        control.SetWidth(target);
    } else if (ratio > 1) {
        control.SetHeight(target);
        control.SetWidth(static_cast<int>(side / ratio));
    } else {
        control.SetHeight(static_cast<int>(ratio * side));
        control.SetWidth(target);
    }
    control.SetStretch(true);
    return true;
}

void LayoutPicture(TImage& image, int mode) {
    // On and off again: the control takes the picture's natural size once, and keeps
    // the size it is given below when later pictures arrive.
    image.SetAutoSize(true);
    image.SetAutoSize(false);
    if (mode == smFillWindow) {
        image.SetAlign(alClient);
        image.SetStretch(true);
    } else if (mode == smKeepAspect) {
        image.SetAlign(alNone);
        // The target side follows the picture's own orientation, never the window's.
        const bool portraitOrSquare = image.Width() <= image.Height();
        const int target = portraitOrSquare ? image.ParentClientHeight() : image.ParentClientWidth();
        ScaleToFit(image, target);
        image.SetTop((image.ParentClientHeight() - image.Height()) / 2);
        image.SetLeft((image.ParentClientWidth() - image.Width()) / 2);
    } else {
        image.SetAlign(alClient);
        image.SetStretch(false);
    }
}

void LayoutPictureIn(TImage& image, const TRect& area, int mode) {
    image.SetParentOrigin(area.Left, area.Top);
    image.SetParentClientSize(area.Width(), area.Height());
    LayoutPicture(image, mode);
}

TRect ParentArea(const TImage& image) {
    return Rect(image.ParentLeft(), image.ParentTop(), image.ParentLeft() + image.ParentClientWidth(),
                image.ParentTop() + image.ParentClientHeight());
}

TRect SeenBounds(const TImage& image) {
    const TRect bounds = image.BoundsRect();
    const int left = image.ParentLeft(), top = image.ParentTop();
    const TRect seen = Intersection(
        Rect(bounds.Left + left, bounds.Top + top, bounds.Right + left, bounds.Bottom + top), ParentArea(image));
    if (seen.Width() <= 0 || seen.Height() <= 0) return Rect(seen.Left, seen.Top, seen.Left, seen.Top);
    return seen;
}

void PaintInArea(const TImage& image, PixelBuffer& target, const TRect& clip) {
    image.Paint(target, Intersection(clip, ParentArea(image)));
}
