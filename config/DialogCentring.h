// Where a dialog centred on its owner goes: the arithmetic, apart from the screen.
#pragma once

#include "base/Types.h"

namespace dialogplacement {

// The top left corner of a dialog of this size centred on the owner's rectangle,
// then moved as little as needed to lie inside the work area (its top left corner
// inside when the dialog is larger than the area).
TPoint CentredOrigin(const TRect& owner, int width, int height, const TRect& workArea);

}  // namespace dialogplacement
