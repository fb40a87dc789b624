// A dialog scaled from one DPI to the next, again and again: each control gets its
// font of the new DPI while the font it held still exists, and a combo box's selection
// field and its list's entries keep heights of their own, each scaled with the DPI.
#include "vcl/DialogDpi.h"
#include "vcl/StdCtrls.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A top-level window with one control of each kind the dialogs scale, in the
// dialogs' font, laid out at the system's DPI. Destroyed with the test.
class ScaledWindow {
public:
    ScaledWindow() {
        window = CreateWindowExW(0, L"STATIC", L"DPI", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
        const struct {
            const wchar_t* kind;
            const wchar_t* text;
            DWORD style;
            RECT place;
        } made[] = {
            {L"BUTTON", L"OK", BS_PUSHBUTTON, {264, 2, 105, 21}},
            {L"BUTTON", L"切り替え", BS_AUTOCHECKBOX, {8, 40, 120, 17}},
            {L"STATIC", L"表示順:", SS_LEFT, {8, 70, 60, 12}},
            {L"EDIT", L"新規グループ", ES_AUTOHSCROLL | WS_BORDER, {8, 90, 150, 21}},
            {L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL, {152, 40, 201, 120}},
            {L"LISTBOX", L"", LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, {8, 130, 200, 100}},
        };
        const HFONT font = TFont().Handle();
        for (const auto& c : made) {
            HWND control =
                CreateWindowExW(0, c.kind, c.text, WS_CHILD | WS_VISIBLE | c.style, c.place.left, c.place.top,
                                c.place.right, c.place.bottom, window, nullptr, nullptr, nullptr);
            SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
            controls.push_back(control);
        }
        combo = controls[4];
        list = controls[5];
        for (const wchar_t* entry : {L"元のサイズ", L"画面いっぱい", L"縦横比を保って拡大縮小"}) {
            SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
        }
        SendMessageW(combo, CB_SETCURSEL, 0, 0);
    }
    ~ScaledWindow() { DestroyWindow(window); }
    ScaledWindow(const ScaledWindow&) = delete;
    ScaledWindow& operator=(const ScaledWindow&) = delete;

    HWND window = nullptr;
    std::vector<HWND> controls;
    HWND combo = nullptr;
    HWND list = nullptr;
};

// Watches the fonts the controls are given: at each WM_SETFONT, whether the font the
// control holds until then is still a font, and whether the new one is.
class FontChanges {
public:
    explicit FontChanges(const std::vector<HWND>& controls) {
        watching() = this;
        for (HWND control : controls)
            original_[control] = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&FontChanges::procedure)));
    }
    ~FontChanges() {
        for (const auto& [control, procedure] : original_)
            SetWindowLongPtrW(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(procedure));
        watching() = nullptr;
    }
    FontChanges(const FontChanges&) = delete;
    FontChanges& operator=(const FontChanges&) = delete;

    struct Change {
        HWND control;
        HFONT held;
        bool heldIsAFont;
        bool newIsAFont;
    };
    std::vector<Change> changes;

private:
    static FontChanges*& watching() {
        static FontChanges* current = nullptr;
        return current;
    }
    static LRESULT CALLBACK procedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
        FontChanges* self = watching();
        const WNDPROC original = self->original_.at(control);
        if (message == WM_SETFONT) {
            const auto held = reinterpret_cast<HFONT>(CallWindowProcW(original, control, WM_GETFONT, 0, 0));
            self->changes.push_back({control, held, held && GetObjectType(held) == OBJ_FONT,
                                     GetObjectType(reinterpret_cast<HGDIOBJ>(wParam)) == OBJ_FONT});
        }
        return CallWindowProcW(original, control, message, wParam, lParam);
    }

    std::map<HWND, WNDPROC> original_;
};

LONG fontHeight(HWND window) {
    LOGFONTW font{};
    const auto held = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    if (!held || !GetObjectW(held, sizeof font, &font)) return 0;
    return font.lfHeight;
}

// Windows may move a dialog through several DPIs in a row: each time the controls
// change fonts, the fonts of the DPI before are let go only once no control holds
// them, so no control ever draws or measures in a deleted font.
TEST(DialogDpi, EveryControlHoldsALiveFontUntilItsNewOneArrives) {
    ScaledWindow scaled;
    DialogDpi dpi;
    const UINT base = SystemDpi();
    dpi.Attach(scaled.window, base);
    FontChanges watch(scaled.controls);
    for (const UINT to : {base * 3 / 2, base * 2, base, base * 5 / 2, base * 2}) {
        SCOPED_TRACE(to);
        watch.changes.clear();
        dpi.Scale(to, nullptr);
        EXPECT_EQ(watch.changes.size(), scaled.controls.size()) << "every control gets the font of the DPI";
        for (const FontChanges::Change& change : watch.changes) {
            char kind[32] = {};
            GetClassNameA(change.control, kind, 32);
            SCOPED_TRACE(kind);
            EXPECT_TRUE(change.heldIsAFont) << "the font held before is deleted already";
            EXPECT_TRUE(change.newIsAFont);
        }
        for (HWND control : scaled.controls) EXPECT_EQ(fontHeight(control), -ScaleToDpi(12, to));
    }
}

// A combo box's selection field is taller than its list's entries; both follow the
// DPI, each from its own height, as does a list box's entry height.
TEST(DialogDpi, ComboBoxSelectionFieldAndEntriesScaleEachFromItsOwnHeight) {
    ScaledWindow scaled;
    const UINT base = SystemDpi();
    const int selection = static_cast<int>(SendMessageW(scaled.combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0));
    const int entry = static_cast<int>(SendMessageW(scaled.combo, CB_GETITEMHEIGHT, 0, 0));
    const int listEntry = static_cast<int>(SendMessageW(scaled.list, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(entry, 0);
    ASSERT_NE(selection, entry) << "the two heights must differ for the test to tell them apart";
    // What the system reports for a selection field given a height: Wine adds the
    // field's padding to it, Windows gives it back as set.
    const int reportedMore = [selection] {
        ScaledWindow probe;
        SendMessageW(probe.combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), selection);
        return static_cast<int>(SendMessageW(probe.combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0)) - selection;
    }();
    DialogDpi dpi;
    dpi.Attach(scaled.window, base);
    for (const UINT to : {base * 3 / 2, base * 2, base, base * 5 / 4}) {
        SCOPED_TRACE(to);
        dpi.Scale(to, nullptr);
        const int scale = static_cast<int>(to), from = static_cast<int>(base);
        EXPECT_EQ(SendMessageW(scaled.combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0),
                  MulDiv(selection, scale, from) + reportedMore);
        EXPECT_EQ(SendMessageW(scaled.combo, CB_GETITEMHEIGHT, 0, 0), MulDiv(entry, scale, from));
        EXPECT_EQ(SendMessageW(scaled.list, LB_GETITEMHEIGHT, 0, 0), MulDiv(listEntry, scale, from));
    }
}

}  // namespace
