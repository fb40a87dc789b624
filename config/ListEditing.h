// The editing operations of the settings dialog's picture list: delete, clear,
// sort, move to the top or the bottom, and the drag within the list with its
// insertion mark. They are written once against a list interface, so the dialog
// runs them on its list box and the tests on a plain model of one. The list offers:
//   int Count(); std::string Strings(int); bool Selected(int); void SetSelected(int, bool);
//   int SelCount(); int ItemIndex() (the focus item); void Delete(int);
//   void Insert(int, const std::string&); int Add(const std::string&); void Clear();
//   void BeginUpdate(); void EndUpdate(); void Refresh(); void SetSorted(bool);
//   TRect ItemRect(int); int TextWidth(const std::string&).
#pragma once

#include "base/Classes.h"
#include "base/Types.h"

#include <cstdint>
#include <string>

namespace listedit {

// Rebuilds the list in descending order of AnsiCompareText.
void ReverseSort(TStringList& list);

// The count caption below the list: the number of entries and one blank.
std::string CountCaption(int count);

// The target of the move buttons: the top, or where the block ends at the bottom.
int MoveTarget(bool toBottom, int count, int selectedCount);

// The target of a drop: the entry under the drop point (the last entry when there
// is none), lowered so that the block fits before the end.
int DropTarget(int itemAtDropPoint, int count, int selectedCount);

// The insertion mark over entry i: the top 2 pixels of its rectangle when i stands
// above the focus item, its bottom 2 pixels otherwise.
TRect InsertionMark(const TRect& itemRect, int i, int focusItem);

// Selecting an entry that does not exist selects nothing.
template <typename List>
void Select(List& list, int index) {
    if (index >= 0 && index < list.Count()) list.SetSelected(index, true);
}

// Suspends the list's drawing for the life of the object.
template <typename List>
class UpdateBatch {
public:
    explicit UpdateBatch(List& list) : list_(list) { list_.BeginUpdate(); }
    ~UpdateBatch() { list_.EndUpdate(); }
    UpdateBatch(const UpdateBatch&) = delete;
    UpdateBatch& operator=(const UpdateBatch&) = delete;

private:
    List& list_;
};

// Takes out every selected entry, from the last to the first so that the positions
// still to be taken out stay valid.
template <typename List>
void TakeOutSelected(List& list) {
    for (int i = list.Count() - 1; i >= 0; --i)
        if (list.Selected(i)) list.Delete(i);
}

// The delete button (takeOut true) and a key release in the list (takeOut: the key
// was Del): with a focus item, takes the selected entries out, then selects the entry
// at the focus item's former index, clamped to the last entry. False when the list
// has no focus item or no entries, and nothing was done.
template <typename List>
bool DeleteSelected(List& list, bool takeOut) {
    if (list.ItemIndex() < 0 || list.Count() == 0) return false;
    int k = list.ItemIndex();
    {
        UpdateBatch<List> batch(list);
        if (takeOut) TakeOutSelected(list);
    }
    if (k > list.Count() - 1) k = list.Count() - 1;
    Select(list, k);
    list.Refresh();
    return true;
}

// The sort buttons: ascending by the list control's own sorted mode, descending by
// ReverseSort; then only entry 0 is selected. An empty list is left alone.
template <typename List>
void SortList(List& list, bool descending) {
    if (list.Count() == 0) return;
    {
        UpdateBatch<List> batch(list);
        if (!descending) {
            list.SetSorted(true);
            list.SetSorted(false);
        } else {
            TStringList copy;
            for (int i = 0; i < list.Count(); ++i) copy.Add(list.Strings(i));
            listedit::ReverseSort(copy);
            list.Clear();
            for (int i = 0; i < copy.Count(); ++i) list.Add(copy[i]);
        }
    }
    Select(list, 0);
    list.Refresh();
}

// The selected entries, in list order, into dragList (emptied first).
template <typename List>
void CollectSelected(List& list, TStringList& dragList) {
    dragList.Clear();
    for (int i = 0; i < list.Count(); ++i)
        if (list.Selected(i)) dragList.Add(list.Strings(i));
}

// Takes the selected entries out and inserts them (their texts are those collected
// in dragList) at t, t+1, ...; on every path empties dragList, resumes drawing and
// selects entry t.
template <typename List>
void MoveBlock(List& list, TStringList& dragList, int t) {
    struct Finish {
        List& list;
        TStringList& dragList;
        int t;
        ~Finish() {
            dragList.Clear();
            list.EndUpdate();
            Select(list, t);
            list.Refresh();
        }
    };
    list.BeginUpdate();
    Finish finish{list, dragList, t};
    TakeOutSelected(list);
    for (int i = 0; i < dragList.Count(); ++i) list.Insert(t + i, dragList[i]);
}

// The move buttons: the selected entries to the top or the bottom, in their order.
template <typename List>
void MoveSelected(List& list, TStringList& dragList, bool toBottom) {
    if (list.SelCount() == 0 || list.Count() == 0) return;
    const int t = MoveTarget(toBottom, list.Count(), list.SelCount());
    CollectSelected(list, dragList);
    MoveBlock(list, dragList, t);
}

// The insertion mark during a drag: where it is drawn and which rectangle.
struct DropMark {
    int index = -1;  // the entry the mark is drawn at, -1 for none
    TRect rect;
};

// Drag over the list with the mouse over entry itemUnderMouse (-1 for none): moves
// the mark, erasing the old one and drawing the new one through drawFocusRect (an
// inverting rectangle, so drawing it twice erases it).
template <typename List, typename DrawFocusRect>
void MoveDropMark(List& list, DropMark& mark, int itemUnderMouse, DrawFocusRect drawFocusRect) {
    const int i = itemUnderMouse >= 0 ? itemUnderMouse : list.Count() - 1;
    if (mark.index >= 0 && i != mark.index) drawFocusRect(mark.rect);
    if (i == mark.index) return;
    const TRect band = InsertionMark(list.ItemRect(i), i, list.ItemIndex());
    drawFocusRect(band);
    mark.index = i;
    mark.rect = band;
}

// The drop: the selected block moves to the drop target.
template <typename List>
void DropSelected(List& list, TStringList& dragList, int itemAtDropPoint) {
    const int t = DropTarget(itemAtDropPoint, list.Count(), list.SelCount());
    MoveBlock(list, dragList, t);
}

// The widest entry text so far: raised over every entry of the list.
template <typename List>
int RaiseWidestWidth(List& list, int widest) {
    for (int i = 0; i < list.Count(); ++i) {
        const int width = list.TextWidth(list.Strings(i));
        if (width > widest) widest = width;
    }
    return widest;
}

// The colour of a caption drawn on colour c: the complement in all three channels
// for a plain colour; (c xor $00FFFFFF) + (c and $FF000000), modulo 2^32.
uint32_t ContrastColor(uint32_t color);

// The status line's next x position after a tick: 4 pixels to the left, back to the
// right edge once the whole text has passed the left edge.
int NextScrollPosition(int position, int textWidth, int labelWidth);

}  // namespace listedit
