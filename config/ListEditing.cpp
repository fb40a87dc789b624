#include "config/ListEditing.h"

#include "base/SysUtils.h"

namespace listedit {

void ReverseSort(TStringList& list) {
    TStringList copy;
    copy.Assign(list);
    copy.Sort();
    list.Clear();
    for (int i = copy.Count() - 1; i >= 0; --i) list.Add(copy[i]);
}

std::string CountCaption(int count) { return IntToStr(count) + " "; }

int MoveTarget(bool toBottom, int count, int selectedCount) { return toBottom ? count - selectedCount : 0; }

int DropTarget(int itemAtDropPoint, int count, int selectedCount) {
    int t = itemAtDropPoint >= 0 ? itemAtDropPoint : count - 1;
    if (count < selectedCount + t) t = count - selectedCount;
    return t;
}

TRect InsertionMark(const TRect& itemRect, int i, int focusItem) {
    TRect band = itemRect;
    if (i < focusItem)
        band.Bottom = band.Top + 2;
    else
        band.Top = band.Bottom - 2;
    return band;
}

uint32_t ContrastColor(uint32_t color) { return (color ^ 0x00FFFFFFu) + (color & 0xFF000000u); }

int NextScrollPosition(int position, int textWidth, int labelWidth) {
    position -= 4;
    if (textWidth + position < 0) position = labelWidth;
    return position;
}

}  // namespace listedit
