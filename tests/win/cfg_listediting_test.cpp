// Editing the picture list in the settings dialog under Wine, on the real list box:
// delete button and Del key with the focus clamped, clear, both sorts, moves, drags
// with their insertion mark, the count caption and the horizontal extent.
#include "tests/win/CfgDialogSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace cfgtest;

namespace {

std::vector<std::string> letters(int count) {
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) result.push_back(std::string(1, static_cast<char>('a' + i)) + ".jpg");
    return result;
}

// A shown dialog whose list holds the entries, with a selection and a focus item.
class ListEditing : public ::testing::Test {
protected:
    void open(const std::vector<std::string>& items, const std::set<int>& selection, int focus) {
        files.writeGroup(0, "標準", items);
        form = files.open();
        form->Show();
        ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
        select(selection, focus);
    }
    void select(const std::set<int>& selection, int focus) {
        for (int i = 0; i < list().Count(); ++i) list().SetSelected(i, selection.count(i) > 0);
        list().SetItemIndex(focus);
    }
    TListBox& list() { return form->BmpListBox; }
    POINT centerOf(int index) {
        const TRect rect = list().ItemRect(index);
        return POINT{(rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2};
    }

    DialogFiles files;
    FormPtr<TFmCfg> form;
    CapturedErrors errors;
};

struct DeleteCase {
    const char* what;
    std::set<int> selection;
    int focus;
    std::vector<std::string> expected;
    std::vector<int> expectedSelection;
};

TEST_F(ListEditing, TheDeleteButtonTakesOutTheSelectionAndClampsTheFocusPosition) {
    const std::vector<DeleteCase> cases = {
        {"2 and 4, focus on 4", {2, 4}, 4, {"a.jpg", "b.jpg", "d.jpg"}, {2}},
        {"everything", {0, 1, 2, 3, 4}, 0, {}, {}},
        {"nothing selected", {}, 3, letters(5), {3}},
    };
    for (const DeleteCase& c : cases) {
        open(letters(5), c.selection, c.focus);
        form->BtnDelClick();
        EXPECT_EQ(entries(list()), c.expected) << c.what;
        EXPECT_EQ(selection(list()), c.expectedSelection) << c.what;
        EXPECT_EQ(form->PaBase.Caption(), std::to_string(c.expected.size()) + " ") << c.what;
        if (!c.expected.empty()) {
            EXPECT_EQ(list().ItemIndex(), c.expectedSelection[0]) << c.what;
        }
        EXPECT_TRUE(errors.messages.empty()) << c.what;
    }
}

TEST_F(ListEditing, TheDelKeyDeletesOnReleaseWithAnyModifierAndOtherKeysSelectTheFocusItem) {
    open(letters(5), {1, 2}, 2);
    SendMessageW(list().Handle(), WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(list().Count(), 5);  // nothing happens until the key is released
    SendMessageW(list().Handle(), WM_KEYUP, VK_DELETE, 0xC0000001);
    EXPECT_EQ(entries(list()), (std::vector<std::string>{"a.jpg", "d.jpg", "e.jpg"}));
    EXPECT_EQ(selection(list()), std::vector<int>{2});
    EXPECT_EQ(form->PaBase.Caption(), "3 ");

    select({0}, 1);
    SendMessageW(list().Handle(), WM_SYSKEYUP, VK_DELETE, 0xE0000001);  // released with Alt held
    EXPECT_EQ(entries(list()), (std::vector<std::string>{"d.jpg", "e.jpg"}));

    select({0}, 1);
    SendMessageW(list().Handle(), WM_KEYUP, VK_DOWN, 0xC0000001);
    EXPECT_EQ(entries(list()), (std::vector<std::string>{"d.jpg", "e.jpg"}));
    EXPECT_EQ(selection(list()), (std::vector<int>{0, 1}));
}

TEST_F(ListEditing, TheExtentFollowsTheWidestEntryAsEachOperationDefines) {
    const std::string wide = "C:\\とても長いフォルダの名前\\さらに長いサブフォルダの名前\\写真.jpg";
    open({"a.jpg", wide, "b.jpg"}, {1}, 1);
    const int widest = list().TextWidth(wide);
    EXPECT_EQ(list().Tag, widest);
    EXPECT_EQ(list().HorizontalExtent(), widest);

    SendMessageW(list().Handle(), WM_KEYUP, VK_DELETE, 0xC0000001);  // the Del key keeps it
    EXPECT_EQ(list().Count(), 2);
    EXPECT_EQ(list().HorizontalExtent(), widest);

    form->BtnDelClick();  // the button fits it to what remains
    EXPECT_EQ(list().Count(), 1);
    EXPECT_EQ(list().Tag, list().TextWidth(list().Strings(0)));
    EXPECT_EQ(list().HorizontalExtent(), list().Tag);

    form->BtnAllClsClick();
    EXPECT_EQ(list().Count(), 0);
    EXPECT_EQ(form->PaBase.Caption(), "0 ");
    EXPECT_EQ(list().Tag, 0);
    EXPECT_EQ(list().HorizontalExtent(), list().Width());
}

TEST_F(ListEditing, SortsBothWaysAndSelectsOnlyTheFirstEntry) {
    open({"c.jpg", "B.jpg", "a.jpg"}, {1, 2}, 2);
    HWND previous = GetWindow(list().Handle(), GW_HWNDPREV);
    SetFocus(list().Handle());
    form->BtnSortClick(form->BtnSort);
    EXPECT_EQ(entries(list()), (std::vector<std::string>{"a.jpg", "B.jpg", "c.jpg"}));
    EXPECT_EQ(selection(list()), std::vector<int>{0});
    // The list made anew keeps its place in the Tab order, its focus and its modes.
    EXPECT_EQ(GetWindow(list().Handle(), GW_HWNDPREV), previous);
    EXPECT_EQ(GetFocus(), list().Handle());
    EXPECT_FALSE(list().Sorted());
    list().Add("0.jpg");
    EXPECT_EQ(list().Strings(3), "0.jpg");  // later entries stand where they are put
    EXPECT_TRUE(GetWindowLongW(list().Handle(), GWL_STYLE) & LBS_EXTENDEDSEL);

    list().Delete(3);
    select({0, 1}, 0);
    form->BtnSortClick(form->BtnrevSort);
    EXPECT_EQ(entries(list()), (std::vector<std::string>{"c.jpg", "B.jpg", "a.jpg"}));
    EXPECT_EQ(selection(list()), std::vector<int>{0});

    form->BtnAllClsClick();
    form->BtnSortClick(form->BtnSort);  // an empty list is left alone
    EXPECT_EQ(list().Count(), 0);
    EXPECT_TRUE(errors.messages.empty());
}

// Both sort buttons order as the user's Japanese locale does, with case ignored, the
// ascending one by the list control's own comparison, the descending one by
// AnsiCompareText: digits first, character by character (10 before 9); then Latin
// letters, each with its full-width form, case ignored (A, b, ｃ, Ｄ); then kana by
// their sound, whatever their script or width (ｱ, イ, う); then kanji.
TEST_F(ListEditing, BothSortsOrderDigitsLettersOfBothWidthsKanaAndKanjiAsTheLocaleDoes) {
    const std::vector<std::string> ascending = {"10.jpg", "9.jpg",  "A.jpg",  "b.jpg",  "ｃ.jpg", "Ｄ.jpg",
                                                "ｱ.jpg",  "イ.jpg", "う.jpg", "年.jpg", "表.jpg"};
    const std::vector<std::string> shuffled = {"ｃ.jpg", "表.jpg", "9.jpg",  "う.jpg", "A.jpg", "ｱ.jpg",
                                               "Ｄ.jpg", "10.jpg", "イ.jpg", "年.jpg", "b.jpg"};
    open(shuffled, {0}, 0);
    form->BtnSortClick(form->BtnSort);
    EXPECT_EQ(entries(list()), ascending);
    open(shuffled, {0}, 0);
    form->BtnSortClick(form->BtnrevSort);
    EXPECT_EQ(entries(list()), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
}

struct MoveCase {
    const char* what;
    std::vector<std::string> items;
    std::set<int> selection;
    TSpeedButton TFmCfg::*button;
    std::vector<std::string> expected;
    int expectedSelected;
};

TEST_F(ListEditing, MovesTheSelectionToTheTopOrTheBottom) {
    const std::vector<MoveCase> cases = {
        {"b and d to the top", letters(5), {1, 3}, &TFmCfg::BtnUp, {"b.jpg", "d.jpg", "a.jpg", "c.jpg", "e.jpg"}, 0},
        {"b and d to the bottom",
         letters(5),
         {1, 3},
         &TFmCfg::BtnDown,
         {"a.jpg", "c.jpg", "e.jpg", "b.jpg", "d.jpg"},
         3},
        {"the second copy of a path to the top",
         {"x.jpg", "p.jpg", "y.jpg", "p.jpg"},
         {3},
         &TFmCfg::BtnUp,
         {"p.jpg", "x.jpg", "p.jpg", "y.jpg"},
         0},
    };
    for (const MoveCase& c : cases) {
        open(c.items, c.selection, *c.selection.begin());
        form->BtnDownClick((*form).*c.button);
        EXPECT_EQ(entries(list()), c.expected) << c.what;
        EXPECT_EQ(selection(list()), std::vector<int>{c.expectedSelected}) << c.what;
        EXPECT_EQ(form->FDragList->Count(), 0) << c.what;
    }
    // Nothing selected: nothing moves, and nothing becomes selected.
    for (TSpeedButton TFmCfg::*button : {&TFmCfg::BtnUp, &TFmCfg::BtnDown}) {
        select({}, 2);
        form->BtnDownClick((*form).*button);
        EXPECT_EQ(entries(list()), cases.back().expected);
        EXPECT_EQ(selection(list()), std::vector<int>{});
        EXPECT_EQ(list().ItemIndex(), 2);
    }
}

TEST_F(ListEditing, ASpeedButtonClickLeavesTheFocusInTheList) {
    open({"b.jpg", "a.jpg"}, {0}, 0);
    SetFocus(list().Handle());
    HWND button = form->BtnSort.Handle();
    SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(entries(list()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    EXPECT_EQ(GetFocus(), list().Handle());
    // A press on the descending button released outside it clicks nothing; released
    // on it, it reverses the sorted list.
    HWND descending = form->BtnrevSort.Handle();
    SendMessageW(descending, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(descending, WM_LBUTTONUP, 0, MAKELPARAM(-50, 5));
    EXPECT_EQ(entries(list()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    SendMessageW(descending, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));  // a release without a press
    EXPECT_EQ(entries(list()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    SendMessageW(descending, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageW(descending, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(entries(list()), (std::vector<std::string>{"b.jpg", "a.jpg"}));
    EXPECT_EQ(GetFocus(), list().Handle());
}

TEST_F(ListEditing, AnAltAcceleratorClicksItsSpeedButton) {
    open({"b.jpg", "a.jpg"}, {0}, 0);
    SetFocus(list().Handle());
    ASSERT_EQ(GetActiveWindow(), form->Handle());
    PostMessageW(list().Handle(), WM_SYSCHAR, 'x', 0x20000001);
    EXPECT_TRUE(waitFor([&] { return list().Strings(0) == "a.jpg"; }));
}

struct DragCase {
    const char* what;
    std::set<int> selection;
    int target;  // the entry under the mouse at the drop, -1 below the last entry
    std::vector<int> expectedIndices;
    const char* expected;  // the whole list afterwards, one letter an entry
};

TEST_F(ListEditing, DragsTheSelectionUpAndDownAsOneBlock) {
    const std::vector<DragCase> cases = {
        {"entry 7 onto entry 2", {7}, 2, {2}, "abhcdefgij"},
        {"entry 1 onto entry 5", {1}, 5, {5}, "acdefbghij"},
        {"entries 1 and 2 onto entry 5", {1, 2}, 5, {5, 6}, "adefgbchij"},
        {"entries 3 and 4 below the last entry", {3, 4}, -1, {8, 9}, "abcfghijde"},
        {"entries 2 and 6 onto entry 4", {2, 6}, 4, {4, 5}, "abdecgfhij"},
        {"entry 9 onto entry 0", {9}, 0, {0}, "jabcdefghi"},
    };
    for (const DragCase& c : cases) {
        const std::vector<std::string> before = letters(10);
        open(before, c.selection, *c.selection.begin());
        const POINT start = centerOf(*c.selection.begin());
        // Pressing on a selected entry keeps the selection; moving starts the drag.
        SendMessageW(list().Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(start.x, start.y));
        EXPECT_EQ(selection(list()), std::vector<int>(c.selection.begin(), c.selection.end())) << c.what;
        SendMessageW(list().Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(start.x, start.y + 20));
        ASSERT_TRUE(list().Dragging()) << c.what;
        EXPECT_EQ(form->FDragList->Count(), static_cast<int>(c.selection.size())) << c.what;
        const TRect last = list().ItemRect(9);
        const POINT end = c.target >= 0 ? centerOf(c.target) : POINT{start.x, last.Bottom + 5};
        SendMessageW(list().Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(end.x, end.y));
        EXPECT_EQ(form->FDropIndex, c.target >= 0 ? c.target : 9) << c.what;
        SendMessageW(list().Handle(), WM_LBUTTONUP, 0, MAKELPARAM(end.x, end.y));
        EXPECT_FALSE(list().Dragging());
        std::vector<std::string> dragged;
        for (int index : c.selection) dragged.push_back(before[static_cast<size_t>(index)]);
        std::vector<std::string> expected;
        for (const char* letter = c.expected; *letter; ++letter) expected.push_back(std::string(1, *letter) + ".jpg");
        EXPECT_EQ(entries(list()), expected) << c.what;
        for (size_t k = 0; k < dragged.size(); ++k)
            EXPECT_EQ(list().Strings(c.expectedIndices[k]), dragged[k]) << c.what;
        EXPECT_EQ(selection(list()), std::vector<int>{c.expectedIndices[0]}) << c.what;
        EXPECT_EQ(form->FDragList->Count(), 0) << c.what;
    }
}

TEST_F(ListEditing, TheInsertionMarkIsDrawnAtTheEdgeTowardsTheFocusItemAndErased) {
    open(letters(6), {3}, 3);
    const auto pixel = [&](int x, int y) {
        HDC dc = GetDC(list().Handle());
        const COLORREF color = GetPixel(dc, x, y);
        ReleaseDC(list().Handle(), dc);
        return color;
    };
    list().BeginDrag();
    const POINT over1 = centerOf(1);
    list().DragTo(over1.x, over1.y);
    const TRect item1 = list().ItemRect(1);
    EXPECT_EQ(form->FDropIndex, 1);
    EXPECT_EQ(form->FDropRect, Rect(item1.Left, item1.Top, item1.Right, item1.Top + 2));
    const POINT over4 = centerOf(4);
    list().DragTo(over4.x, over4.y);
    const TRect item4 = list().ItemRect(4);
    EXPECT_EQ(form->FDropRect, Rect(item4.Left, item4.Bottom - 2, item4.Right, item4.Bottom));
    // The old mark is gone: its row looks as it did before any mark.
    EXPECT_EQ(pixel(item1.Left, item1.Top), pixel(item1.Left, item1.Top + 5));
    // Leaving the list moves the mark to the last entry; a drop elsewhere changes nothing.
    list().DragTo(over4.x, -40);
    EXPECT_EQ(form->FDropIndex, 5);
    list().EndDrag(true);
    EXPECT_EQ(entries(list()), letters(6));
}

}  // namespace
