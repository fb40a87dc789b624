#include "config/DialogCentring.h"

#include <algorithm>

namespace dialogplacement {

TPoint CentredOrigin(const TRect& owner, int width, int height, const TRect& workArea) {
    int left = owner.Left + (owner.Width() - width) / 2;
    int top = owner.Top + (owner.Height() - height) / 2;
    left = std::max(workArea.Left, std::min(left, workArea.Right - width));
    top = std::max(workArea.Top, std::min(top, workArea.Bottom - height));
    return TPoint{left, top};
}

}  // namespace dialogplacement
