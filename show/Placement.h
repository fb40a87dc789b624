// Placing the picture control of the slideshow for the picture it holds, by the
// size mode of the settings. Plain functions over the control, so they run in
// tests without a window; slide advance calls LayoutPicture for each picture.
#pragma once

#include "vcl/ExtCtrls.h"

// Size modes as stored in the settings; any other value places as natural size.
enum SizeMode {
    smNaturalSize = 0,  // natural size, centred in the client area, cut off where larger
    smFillWindow = 1,   // stretched over the whole client area, aspect ratio not kept
    smKeepAspect = 2    // one side equals the client area's, aspect ratio kept, centred
};

// Lays out the control for the picture it now holds, in the parent client area the
// control has been told (TImage::SetParentClientSize). Needs Center on, as the
// slideshow's control has it.
void LayoutPicture(TImage& image, int mode);

// Sets the control's size so that one side equals `target`: the height for a
// portrait or square control, the width for a landscape one, the other side cut
// toward zero; then switches stretching on. False, and nothing changed, when the
// control is 0 wide (its aspect ratio cannot be computed).
bool ScaleToFit(TImage& control, int target);

// Tells the control the area it is laid out in (client coordinates of the window:
// one monitor of a window over several), then lays it out there as LayoutPicture
// does: its own width and height, centred in it.
void LayoutPictureIn(TImage& image, const TRect& area, int mode);

// The area a control is laid out in, in the window's client coordinates.
TRect ParentArea(const TImage& image);
// The part of the control inside its area, in the window's client coordinates: what
// is seen of it and where the mouse meets it.
TRect SeenBounds(const TImage& image);
// Paints the control inside its area only: a picture larger than its monitor stops
// at the monitor's edge.
void PaintInArea(const TImage& image, PixelBuffer& target, const TRect& clip);
