// The picture list's editing operations on a model of a list box: deletion with the
// focus clamped, sorts, moves, drags with their insertion mark, and the dialog's
// colour and status-line arithmetic.
#include "config/ListEditing.h"

#include "base/SysUtils.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// A list box as the operations see it: entries, selection flags, a focus item.
struct ModelList {
    // Parallel to selected: entry i's flag sits at the same index, so Delete, Insert and Clear
    // change both vectors together.
    std::vector<std::string> items;
    std::vector<bool> selected;
    int focus = -1;
    // Counts BeginUpdate minus EndUpdate. A test expecting 0 afterwards checks that each batch an
    // operation opened was closed again, even when an exception passed through.
    int openBatches = 0;
    int refreshes = 0;

    // The flags are built from the moved-in items, so selected gets exactly one per entry; an
    // index in selection beyond the last entry is ignored.
    ModelList(std::vector<std::string> entries, std::set<int> selection, int focusItem)
        : items(std::move(entries)), focus(focusItem) {
        for (int i = 0; i < Count(); ++i) selected.push_back(selection.count(i) > 0);
    }

    int Count() const { return static_cast<int>(items.size()); }
    std::string Strings(int i) const { return items.at(static_cast<size_t>(i)); }
    bool Selected(int i) const { return selected.at(static_cast<size_t>(i)); }
    void SetSelected(int i, bool on) { selected.at(static_cast<size_t>(i)) = on; }
    int SelCount() const { return static_cast<int>(std::count(selected.begin(), selected.end(), true)); }
    // Clear leaves focus as it was, so an empty list has to answer -1 here rather than a stale
    // index.
    int ItemIndex() const { return items.empty() ? -1 : focus; }
    // The focus stays a position, not an entry: with the focus on 3, deleting entry 1 leaves it at
    // 3, now on the entry that followed. It moves just when it would point past the end, and
    // becomes -1 once the list is empty.
    void Delete(int i) {
        items.erase(items.begin() + i);
        selected.erase(selected.begin() + i);
        if (focus >= Count()) focus = Count() - 1;
    }
    // An index equal to Count() appends. The new entry comes in unselected, and the focus keeps
    // its number even when the insertion is above it.
    void Insert(int i, const std::string& text) {
        if (i < 0 || i > Count()) throw EStringListError("行を挿入できません");
        items.insert(items.begin() + i, text);
        selected.insert(selected.begin() + i, false);
    }
    int Add(const std::string& text) {
        Insert(Count(), text);
        return Count() - 1;
    }
    void Clear() {
        items.clear();
        selected.clear();
    }
    void BeginUpdate() { ++openBatches; }
    void EndUpdate() { --openBatches; }
    void Refresh() { ++refreshes; }
    // Sorts once when switched on; later insertions are not kept in order. The flags are cleared
    // because they belong to positions whose entries have just changed.
    void SetSorted(bool on) {
        if (!on) return;
        std::stable_sort(items.begin(), items.end(),
                         [](const std::string& a, const std::string& b) { return AnsiCompareText(a, b) < 0; });
        std::fill(selected.begin(), selected.end(), false);
    }
    // Rows are 12 pixels high, so entry 4 covers 48 to 60; the edges expected of the insertion
    // mark are worked out from this.
    TRect ItemRect(int i) const { return Rect(0, i * 12, 100, i * 12 + 12); }
    // Seven pixels per byte, so widths can be checked by hand without a font.
    int TextWidth(const std::string& text) const { return static_cast<int>(text.size()) * 7; }

    std::vector<int> selection() const {
        std::vector<int> result;
        for (int i = 0; i < Count(); ++i)
            if (selected[static_cast<size_t>(i)]) result.push_back(i);
        return result;
    }
};

// Distinct one-letter entries in ascending order, so a sorted copy of a shuffled list can be
// compared with the original.
std::vector<std::string> letters(int count) {
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) result.push_back(std::string(1, static_cast<char>('a' + i)));
    return result;
}

struct DeleteCase {
    const char* what;
    std::set<int> selection;
    int focus;
    bool takeOut;  // delete button or Del released; false: another key released
    std::vector<std::string> expectedItems;
    std::vector<int> expectedSelection;
};

TEST(ListEditing, DeletesTheSelectionAndSelectsTheClampedFocusPosition) {
    // In the first case c and e go, leaving three entries; focus 4 is clamped to the last index,
    // 2, which is d. The last case deletes nothing: entry 1 stays selected and the focus item 3
    // joins it.
    const std::vector<DeleteCase> cases = {
        {"2 and 4 with the focus on 4", {2, 4}, 4, true, {"a", "b", "d"}, {2}},
        {"everything", {0, 1, 2, 3, 4}, 2, true, {}, {}},
        {"nothing selected: the focus item gets selected", {}, 3, true, letters(5), {3}},
        {"the first entry with the focus on it", {0}, 0, true, {"b", "c", "d", "e"}, {0}},
        {"an arrow key released adds the focus item", {1}, 3, false, letters(5), {1, 3}},
    };
    for (const DeleteCase& c : cases) {
        ModelList list(letters(5), c.selection, c.focus);
        // The result is true even where nothing was deleted; the empty list in the next test is
        // what gives false.
        EXPECT_TRUE(listedit::DeleteSelected(list, c.takeOut)) << c.what;
        EXPECT_EQ(list.items, c.expectedItems) << c.what;
        EXPECT_EQ(list.selection(), c.expectedSelection) << c.what;
        EXPECT_EQ(list.openBatches, 0) << c.what;
        EXPECT_EQ(list.refreshes, 1) << c.what;
    }
}

TEST(ListEditing, DeletingFromAnEmptyListDoesNothing) {
    ModelList list({}, {}, -1);
    EXPECT_FALSE(listedit::DeleteSelected(list, true));
    EXPECT_EQ(list.refreshes, 0);
}

TEST(ListEditing, SortsBothWaysIgnoringCaseAndSelectsOnlyTheFirst) {
    // The selection starts on entries 1 and 2, so a flag surviving the sort would show up beside
    // the expected 0.
    ModelList ascending({"c.jpg", "B.jpg", "a.jpg"}, {1, 2}, 2);
    listedit::SortList(ascending, false);
    EXPECT_EQ(ascending.items, (std::vector<std::string>{"a.jpg", "B.jpg", "c.jpg"}));
    EXPECT_EQ(ascending.selection(), std::vector<int>{0});

    ModelList descending({"a.jpg", "c.jpg", "B.jpg"}, {1, 2}, 2);
    listedit::SortList(descending, true);
    EXPECT_EQ(descending.items, (std::vector<std::string>{"c.jpg", "B.jpg", "a.jpg"}));
    EXPECT_EQ(descending.selection(), std::vector<int>{0});
    EXPECT_EQ(descending.openBatches, 0);

    ModelList empty({}, {}, -1);
    listedit::SortList(empty, true);
    EXPECT_EQ(empty.refreshes, 0);
}

TEST(ListEditing, ReverseSortRebuildsTheListDescending) {
    TStringList list;
    for (const char* text : {"b", "A", "c", "a"}) list.Add(text);
    listedit::ReverseSort(list);
    ASSERT_EQ(list.Count(), 4);
    EXPECT_EQ(list[0], "c");
    EXPECT_EQ(list[1], "b");
    // "A" and "a" compare equal when case is ignored, so their order between themselves is left
    // open.
    EXPECT_TRUE(AnsiSameText(list[2], "a") && AnsiSameText(list[3], "a"));
}

struct MoveCase {
    const char* what;
    std::vector<std::string> items;
    std::set<int> selection;
    bool toBottom;
    std::vector<std::string> expectedItems;
    // One index is enough: of the moved block, just its first entry ends up selected.
    int expectedSelected;
};

TEST(ListEditing, MovesTheSelectedBlockToTheTopOrTheBottomInItsOrder) {
    // To the bottom, the block starts at the count less its size: 5 - 2 = 3 for b and d. The last
    // entry moved to the bottom lands where it was.
    const std::vector<MoveCase> cases = {
        {"b and d to the top", letters(5), {1, 3}, false, {"b", "d", "a", "c", "e"}, 0},
        {"b and d to the bottom", letters(5), {1, 3}, true, {"a", "c", "e", "b", "d"}, 3},
        {"the last entry to the bottom", letters(3), {2}, true, letters(3), 2},
    };
    for (const MoveCase& c : cases) {
        ModelList list(c.items, c.selection, 0);
        TStringList dragList;
        listedit::MoveSelected(list, dragList, c.toBottom);
        EXPECT_EQ(list.items, c.expectedItems) << c.what;
        EXPECT_EQ(list.selection(), std::vector<int>{c.expectedSelected}) << c.what;
        // The drag list is working storage for the move and has to be empty afterwards, or its
        // texts would join the next drag.
        EXPECT_EQ(dragList.Count(), 0) << c.what;
        EXPECT_EQ(list.openBatches, 0) << c.what;
    }
}

TEST(ListEditing, TheSameTextTwiceMovesByPositionNotByText) {
    // Taking out the first "same" by its text would give same, p, q, same, r; the expected order
    // shows that entry 3 was the one moved.
    ModelList list({"p", "same", "q", "same", "r"}, {3}, 3);
    TStringList dragList;
    listedit::MoveSelected(list, dragList, false);
    EXPECT_EQ(list.items, (std::vector<std::string>{"same", "p", "same", "q", "r"}));
    EXPECT_EQ(list.selection(), std::vector<int>{0});
}

TEST(ListEditing, MovingWithoutASelectionDoesNothing) {
    ModelList list(letters(3), {}, 1);
    TStringList dragList;
    listedit::MoveSelected(list, dragList, true);
    EXPECT_EQ(list.items, letters(3));
    EXPECT_EQ(list.refreshes, 0);
}

struct DropCase {
    const char* what;
    std::set<int> selection;
    int itemUnderMouse;                // -1: below the last entry
    std::vector<int> expectedIndices;  // where the dragged entries end up
};

TEST(ListEditing, DropsTheDraggedBlockAtTheTarget) {
    // The target index counts in the list without the dragged entries. Entries 1 and 2 dropped on
    // 5 leave eight entries and go in at 5 and 6, after the old entry 5. The index is limited to
    // 10 less the block's size, so 0 and 9 dropped on 9 start at 8.
    const std::vector<DropCase> cases = {
        {"entry 7 onto entry 2", {7}, 2, {2}},
        {"entry 1 onto entry 5", {1}, 5, {5}},
        {"entries 1 and 2 onto entry 5", {1, 2}, 5, {5, 6}},
        {"entries 3 and 4 below the last entry", {3, 4}, -1, {8, 9}},
        {"entries 0 and 9 onto entry 9", {0, 9}, 9, {8, 9}},
        {"entries 6 and 8 onto entry 1", {6, 8}, 1, {1, 2}},
    };
    for (const DropCase& c : cases) {
        const std::vector<std::string> before = letters(10);
        ModelList list(before, c.selection, *c.selection.begin());
        TStringList dragList;
        // The texts have to be collected while the selection still marks them; DropSelected then
        // works from both the list and dragList.
        listedit::CollectSelected(list, dragList);
        listedit::DropSelected(list, dragList, c.itemUnderMouse);
        std::vector<std::string> dragged;
        // A std::set runs in ascending order, so dragged holds the entries in list order, the
        // order they must keep after the drop.
        for (int index : c.selection) dragged.push_back(before[static_cast<size_t>(index)]);
        ASSERT_EQ(list.Count(), 10) << c.what;
        for (size_t k = 0; k < dragged.size(); ++k)
            EXPECT_EQ(list.items[static_cast<size_t>(c.expectedIndices[k])], dragged[k]) << c.what;
        EXPECT_EQ(list.selection(), std::vector<int>{c.expectedIndices[0]}) << c.what;
        EXPECT_EQ(dragList.Count(), 0) << c.what;
        // Sorting the result must give back the original letters, which shows that no entry was
        // lost or doubled.
        std::vector<std::string> sortedAfter = list.items;
        std::sort(sortedAfter.begin(), sortedAfter.end());
        EXPECT_EQ(sortedAfter, before) << c.what;
    }
}

TEST(ListEditing, AFailingInsertStillFinishesTheMove) {
    struct FailingList : ModelList {
        using ModelList::ModelList;
        // Insert is not virtual; this one hides the base's for code that works on a FailingList
        // directly. The inherited Add still calls ModelList's own Insert.
        void Insert(int, const std::string&) { throw EStringListError("行を挿入できません"); }
    };
    FailingList list(letters(4), {1}, 1);
    TStringList dragList;
    listedit::CollectSelected(list, dragList);
    // The exception reaches the caller, yet the closing steps still run: the checks below want the
    // drag list emptied, the batch closed, the target entry selected and the list refreshed.
    EXPECT_THROW(listedit::MoveBlock(list, dragList, 0), EStringListError);
    EXPECT_EQ(dragList.Count(), 0);
    EXPECT_EQ(list.openBatches, 0);
    EXPECT_EQ(list.selection(), std::vector<int>{0});
    EXPECT_EQ(list.refreshes, 1);
}

TEST(ListEditing, TheInsertionMarkIsDrawnOnceAndErasedByDrawingItAgain) {
    ModelList list(letters(5), {3}, 3);
    // Carries the marked entry from one call to the next, so the same object must go through the
    // whole drag.
    listedit::DropMark mark;
    std::vector<TRect> drawn;
    const auto draw = [&](const TRect& rect) { drawn.push_back(rect); };

    // Entry 1 covers 12 to 24 and the mark is two pixels high, hence 12 to 14.
    listedit::MoveDropMark(list, mark, 1, draw);  // above the focus item: the top edge
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], Rect(0, 12, 100, 14));
    listedit::MoveDropMark(list, mark, 1, draw);  // same entry: the mark stays
    EXPECT_EQ(drawn.size(), 1u);
    listedit::MoveDropMark(list, mark, 4, draw);  // below: erase, then the bottom edge
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[1], drawn[0]);
    EXPECT_EQ(drawn[2], Rect(0, 58, 100, 60));
    listedit::MoveDropMark(list, mark, -1, draw);  // over no entry: the last entry, already marked
    EXPECT_EQ(drawn.size(), 3u);
    // Two more rectangles arrive: the old mark at entry 4 once more to erase it, then the bottom
    // edge of entry 3, which ends at 48.
    listedit::MoveDropMark(list, mark, 3, draw);  // the focus item itself: the bottom edge
    ASSERT_EQ(drawn.size(), 5u);
    EXPECT_EQ(drawn[4], Rect(0, 46, 100, 48));
    EXPECT_EQ(mark.index, 3);
}

TEST(ListEditing, TheWidestWidthOnlyGrows) {
    ModelList list({"ab", "abcd", "a"}, {}, 0);
    // The longest text has four bytes, 4 * 7 = 28; a larger width passed in is returned unchanged.
    EXPECT_EQ(listedit::RaiseWidestWidth(list, 0), 28);
    EXPECT_EQ(listedit::RaiseWidestWidth(list, 100), 100);
}

TEST(ListEditing, CountCaptionAndTargets) {
    EXPECT_EQ(listedit::CountCaption(12), "12 ");
    EXPECT_EQ(listedit::CountCaption(0), "0 ");
    EXPECT_EQ(listedit::MoveTarget(false, 5, 2), 0);
    // Five entries with two moved: the block begins at 5 - 2 = 3.
    EXPECT_EQ(listedit::MoveTarget(true, 5, 2), 3);
    EXPECT_EQ(listedit::DropTarget(-1, 10, 2), 8);
    // With one entry dragged, 9 is the highest start that fits in ten, so the target stands.
    EXPECT_EQ(listedit::DropTarget(9, 10, 1), 9);
}

TEST(ContrastColor, ComplementsPlainColoursAndDoublesTheHighByte) {
    // The lower three bytes are inverted and the top byte is doubled within eight bits: 0x1F
    // becomes 0x3E, while 0x80 overflows to 0.
    const std::vector<std::pair<uint32_t, uint32_t>> examples = {
        {0x00000000, 0x00FFFFFF}, {0x00FFFFFF, 0x00000000}, {0x00FF0000, 0x0000FFFF},
        {0x00808080, 0x007F7F7F}, {0x8000000F, 0x00FFFFF0}, {0x1FFFFFFF, 0x3E000000},
    };
    for (const auto& [color, expected] : examples) EXPECT_EQ(listedit::ContrastColor(color), expected) << color;
}

TEST(StatusLine, MovesFourPixelsAndRestartsAtTheRightEdgeAfterTheTextHasPassed) {
    EXPECT_EQ(listedit::NextScrollPosition(366, 100, 366), 362);
    EXPECT_EQ(listedit::NextScrollPosition(-96, 100, 366), -100);  // the right end at the left edge
    EXPECT_EQ(listedit::NextScrollPosition(-100, 100, 366), 366);
    int position = 366, ticks = 0;
    // The position starts at 366, the value that ends the loop, so one step must be taken before
    // the test.
    do {
        position = listedit::NextScrollPosition(position, 100, 366);
        ++ticks;
    } while (position != 366);
    // After 116 steps the text is at 366 - 464 = -98. Another four pixels would pass -100, so step
    // 117 restarts it at 366.
    EXPECT_EQ(ticks, (366 + 100) / 4 + 1);
}

}  // namespace
