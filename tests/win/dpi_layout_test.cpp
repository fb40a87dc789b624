// Every dialog at the DPI of its monitor: made at the system's DPI (the prefix's
// LogPixels; tests/run/dpi_test.sh runs these at 96, 144 and 192, in a Japanese and
// an English prefix) and again after Windows says the DPI changed. Every control lies
// inside its parent, every caption's text inside its control (in English every
// drop-down entry too), the fonts' heights and the places follow the DPI. With
// TOLVEX_DPI_SHOTS naming a folder, each dialog is saved there as seen on the screen.
#include "base/Texts.h"
#include "config/UnAbout.h"
#include "config/Ungrp.h"
#include "tests/win/CfgDialogSupport.h"
#include "tests/win/ModalDriver.h"
#include "tests/win/ScreenShot.h"
#include "vcl/Dialogs.h"
#include "vcl/Hints.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <utility>
#include <vector>

using namespace cfgtest;

namespace {

// The Windows path of the built screen saver (a Unix path lies on drive Z:).
std::string productFile() {
    const std::string path = TOLVEX_SCR;
    return path.size() > 0 && path[0] == '/' ? "Z:" + path : path;
}

// The thread's windows are per-monitor DPI aware, as the product's manifest makes
// the screen saver's: Windows then scales nothing for them.
class DpiLayout : public testing::Test {
protected:
    void SetUp() override {
        using SetContext = HANDLE(WINAPI*)(HANDLE);
        setContext_ = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetThreadDpiAwarenessContext")));
        const HANDLE perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4));
        if (setContext_) previous_ = setContext_(perMonitorV2);
        if (const char* expected = std::getenv("TOLVEX_TEST_DPI")) {
            ASSERT_EQ(SystemDpi(), static_cast<UINT>(std::atoi(expected))) << "the prefix's LogPixels";
        }
        if (const char* language = std::getenv("TOLVEX_TEST_LANGUAGE")) {
            ASSERT_EQ(UiLanguage(), std::string(language) == "ja" ? TUiLanguage::Japanese : TUiLanguage::English);
        }
    }
    void TearDown() override {
        if (setContext_ && previous_) setContext_(previous_);
    }

private:
    HANDLE(WINAPI* setContext_)(HANDLE) = nullptr;
    HANDLE previous_ = nullptr;
};

std::string classOf(HWND window) { return modal::classOf(window); }

bool english() { return UiLanguage() != TUiLanguage::Japanese; }

// The height of a font designed at this many pixels at 96 DPI, at this DPI: in
// English every dialog font is the system's message font instead.
LONG designedFontHeight(int design, UINT dpi) {
    if (english()) return MulDiv(SystemMessageFont().lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
    return -ScaleToDpi(design, dpi);
}

// A group name of the language's sort, for the boxes that show one.
std::string sampleGroupName() { return english() ? "Holiday photos" : "旅行の写真"; }

LONG fontHeight(HWND window) {
    LOGFONTW font{};
    HFONT held = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    if (!held || !GetObjectW(held, sizeof font, &font)) return 0;
    return font.lfHeight;
}

LONG fontHeight(HFONT font) {
    LOGFONTW description{};
    GetObjectW(font, sizeof description, &description);
    return description.lfHeight;
}

RECT placeOf(HWND window) {
    RECT bounds{};
    GetWindowRect(window, &bounds);
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&bounds), 2);
    return bounds;
}

std::vector<HWND> descendants(HWND parent) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        found.push_back(child);
        const std::vector<HWND> inner = descendants(child);
        found.insert(found.end(), inner.begin(), inner.end());
    }
    return found;
}

// The size a caption needs in the font its window holds.
SIZE textExtent(HWND window, const std::wstring& text, UINT format, int width) {
    HDC dc = GetDC(window);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
    RECT area{0, 0, width, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_CALCRECT | format);
    SelectObject(dc, previous);
    ReleaseDC(window, dc);
    return {area.right, area.bottom};
}

bool overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// No two of a window's standard controls cover each other.
void expectApart(HWND parent) {
    std::vector<HWND> controls;
    for (HWND child : modal::children(parent))
        for (const char* kind : {"Static", "Edit", "Button", "ComboBox", "ListBox"})
            if (AnsiSameText(classOf(child), kind)) controls.push_back(child);
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            EXPECT_FALSE(overlap(placeOf(controls[i]), placeOf(controls[j])))
                << "\"" << modal::textOf(controls[i]) << "\" and \"" << modal::textOf(controls[j]) << "\"";
}

// Every control inside its parent and apart from its neighbours; every label's,
// button's and check box's caption inside its control; every font one of the given
// 96-DPI heights at this DPI.
void expectLaidOut(HWND dialog, UINT dpi, std::initializer_list<int> fontHeights) {
    expectApart(dialog);
    for (HWND window : descendants(dialog)) {
        expectApart(window);
        const std::string kind = classOf(window);
        const std::string text = modal::textOf(window);
        SCOPED_TRACE(kind + " \"" + text + "\"");
        RECT parent{};
        GetClientRect(GetParent(window), &parent);
        const RECT place = placeOf(window);
        EXPECT_GE(place.left, 0);
        EXPECT_GE(place.top, 0);
        EXPECT_LE(place.right, parent.right);
        EXPECT_LE(place.bottom, parent.bottom);

        const LONG height = fontHeight(window);
        if (height != 0) {
            bool expected = false;
            for (int design : fontHeights) expected = expected || height == designedFontHeight(design, dpi);
            EXPECT_TRUE(expected) << "font height " << height << " at " << dpi << " DPI";
        }

        if (text.empty()) continue;
        const std::wstring wide = codepage::widen(text);
        RECT client{};
        GetClientRect(window, &client);
        const LONG style = GetWindowLongW(window, GWL_STYLE);
        if (AnsiSameText(kind, "Static") && (style & SS_TYPEMASK) == SS_LEFT) {
            // A label breaks its lines as it draws them: they all fit.
            const UINT prefix = (style & SS_NOPREFIX) ? DT_NOPREFIX : 0;
            const SIZE need = textExtent(window, wide, prefix | DT_WORDBREAK | DT_EXPANDTABS, client.right);
            EXPECT_LE(need.cx, client.right);
            EXPECT_LE(need.cy, client.bottom);
        } else if (AnsiSameText(kind, "Button")) {
            const LONG type = style & BS_TYPEMASK;
            const int box = type == BS_AUTOCHECKBOX || type == BS_CHECKBOX ? ScaleToDpi(16, dpi) : 0;
            const SIZE need = textExtent(window, wide, DT_SINGLELINE, 0);
            EXPECT_LE(need.cx + box, client.right);
            EXPECT_LE(need.cy, client.bottom);
        }
    }
    if (!english()) return;
    // The entry a drop-down list shows fits beside its arrow.
    for (HWND window : descendants(dialog)) {
        if (!AnsiSameText(classOf(window), "ComboBox")) continue;
        COMBOBOXINFO info{};
        info.cbSize = sizeof info;
        if (!GetComboBoxInfo(window, &info)) continue;
        const int room = info.rcItem.right - info.rcItem.left;
        const int count = static_cast<int>(SendMessageW(window, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::wstring entry(static_cast<size_t>(SendMessageW(window, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
            entry.resize(
                static_cast<size_t>(SendMessageW(window, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(entry.data()))));
            EXPECT_LE(textExtent(window, entry, DT_SINGLELINE | DT_NOPREFIX, 0).cx, room)
                << codepage::narrow(entry) << " at " << dpi << " DPI";
        }
    }
}

// Paints the window and its controls now and puts the pixels on the screen. Wine
// copies what a window painted to the screen when its thread next waits for
// messages: a wait that returns at once does it, running no message.
void paintOnScreen(HWND window) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 0, QS_ALLINPUT);
}

// The first and last columns of the control's client area (client coordinates)
// where the screen shows the selection's colour; {-1, -1} for none.
std::pair<int, int> highlightedColumns(HWND control) {
    paintOnScreen(control);
    RECT client{};
    GetClientRect(control, &client);
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    const int width = client.right, height = client.bottom;
    const std::vector<uint32_t> pixels = screenshot::pixels({origin.x, origin.y, origin.x + width, origin.y + height});
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t wanted = (GetRValue(highlight) << 16) | (GetGValue(highlight) << 8) | GetBValue(highlight);
    std::pair<int, int> columns{-1, -1};
    if (pixels.empty()) return columns;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (pixels[static_cast<size_t>(y) * width + x] != wanted) continue;
            if (columns.first < 0 || x < columns.first) columns.first = x;
            columns.second = std::max(columns.second, x);
        }
    return columns;
}

// The width of an edit's whole text in the edit's font.
int textWidth(HWND edit) {
    const std::wstring text = codepage::widen(modal::textOf(edit));
    HDC dc = GetDC(edit);
    HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(edit, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, previous);
    ReleaseDC(edit, dc);
    return size.cx;
}

// The dialog as the screen shows it, into the folder of TOLVEX_DPI_SHOTS; its size
// goes to the test's output.
void keepScreenshot(HWND dialog, const std::string& name, UINT dpi) {
    paintOnScreen(dialog);
    RECT window{}, client{};
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    std::cout << "[size] " << name << " at " << dpi << " DPI: window " << window.right - window.left << "x"
              << window.bottom - window.top << ", client " << client.right << "x" << client.bottom << std::endl;
    const char* folder = std::getenv("TOLVEX_DPI_SHOTS");
    if (!folder) return;
    EXPECT_TRUE(saveScreenshot(dialog, std::string(folder) + "\\" + name + "-" + std::to_string(dpi) + ".bmp"));
}

// A DPI other than the system's, as Windows reports a move to another monitor.
UINT otherDpi() { return SystemDpi() + 96; }

// Windows suggests the dialog's client area scaled, in the frame it has.
void changeDpi(HWND dialog, UINT dpi) {
    RECT now{}, client{};
    GetWindowRect(dialog, &now);
    GetClientRect(dialog, &client);
    // The frame keeps its size.
    const int frameWidth = now.right - now.left - client.right, frameHeight = now.bottom - now.top - client.bottom;
    const int scale = static_cast<int>(dpi), system = static_cast<int>(SystemDpi());
    // On the screen's corner, so that the larger dialog is seen whole.
    RECT suggested{0, 0, MulDiv(client.right, scale, system) + frameWidth,
                   MulDiv(client.bottom, scale, system) + frameHeight};
    SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

TEST_F(DpiLayout, TheSettingsDialogAtEachDpi) {
    DialogFiles files;
    files.writeGroup(0, LoadStr(IDS_STANDARD_GROUP_NAME), {english() ? "C:\\Pictures\\a.jpg" : "C:\\写真\\a.jpg"});
    auto form = files.open();
    form->Show();
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(form->Handle()) != FALSE; }));
    for (const UINT dpi : {SystemDpi(), otherDpi()}) {
        SCOPED_TRACE(dpi);
        if (dpi != SystemDpi()) changeDpi(form->Handle(), dpi);
        EXPECT_EQ(form->Dpi.Dpi(), dpi);
        const TRect client = form->ClientRect();
        EXPECT_NEAR(client.Width(), ScaleToDpi(370, dpi), 1);
        EXPECT_NEAR(client.Height(), ScaleToDpi(270, dpi), 1);
        // Places in proportion to the 96-DPI design.
        const std::pair<TWinControl*, RECT> designed[] = {
            {&form->BmpListBox, {0, 24, 361, 161}}, {&form->PaBgColor, {224, 72, 353, 97}},
            {&form->BtnOK, {264, 2, 369, 23}},      {&form->MonitorsComboBox, {152, 26, 353, 46}},
            {&form->LbScroll, {2, 4, 368, 23}},
        };
        for (const auto& [control, design] : designed) {
            const RECT now = placeOf(control->Handle());
            const int scale = static_cast<int>(dpi);
            EXPECT_NEAR(now.left, MulDiv(design.left, scale, 96), 1) << control->Caption();
            EXPECT_NEAR(now.top, MulDiv(design.top, scale, 96), 1) << control->Caption();
            EXPECT_NEAR(now.right, MulDiv(design.right, scale, 96), 1) << control->Caption();
            if (control != &form->MonitorsComboBox) {
                EXPECT_NEAR(now.bottom, MulDiv(design.bottom, scale, 96), 1) << control->Caption();
            }
        }
        // The status strip and the colour panel draw in fonts of their own.
        EXPECT_EQ(fontHeight(form->LbScroll.FontHandle()), designedFontHeight(12, dpi));
        EXPECT_EQ(fontHeight(form->PaBgColor.FontHandle()), designedFontHeight(12, dpi));
        RECT panel{};
        GetClientRect(form->PaBgColor.Handle(), &panel);
        EXPECT_LE(textExtent(form->PaBgColor.Handle(), codepage::widen(LoadStr(IDS_COLOR_PANEL)), DT_SINGLELINE, 0).cx,
                  panel.right);
        // The status line's widest text, the prompt, fits the strip.
        RECT strip{};
        GetClientRect(form->LbScroll.Handle(), &strip);
        EXPECT_LE(form->LbScroll.Canvas().TextWidth(LoadStr(IDS_DEFAULT_PROMPT)), strip.right);
        const char* pages[] = {"settings-list", "settings-settings", "settings-details"};
        for (int page = 0; page < 3; ++page) {
            form->PageControl1.SetActivePageIndex(page);
            expectLaidOut(form->Handle(), dpi, {12});
            keepScreenshot(form->Handle(), pages[page], dpi);
        }
        form->PageControl1.SetActivePageIndex(0);
    }
}

// Windows may move a dialog through several DPIs in a row: the fonts follow each.
TEST_F(DpiLayout, TheSettingsDialogsFontsFollowEveryDpiChange) {
    DialogFiles files;
    auto form = files.open();
    form->Show();
    const UINT base = SystemDpi();
    for (const UINT dpi : {base * 2, base * 3, base}) {
        SCOPED_TRACE(dpi);
        changeDpi(form->Handle(), dpi);
        for (TWinControl* control :
             std::initializer_list<TWinControl*>{&form->BtnOK, &form->SizeComboBox, &form->LbScroll, &form->PaBgColor})
            EXPECT_EQ(fontHeight(control->Handle()), designedFontHeight(12, dpi)) << control->Caption();
        EXPECT_EQ(fontHeight(form->LbScroll.FontHandle()), designedFontHeight(12, dpi));
    }
}

TEST_F(DpiLayout, TheGroupDialogAndItsTooltipAtEachDpi) {
    DialogFiles files;
    files.writeGroup(0, LoadStr(IDS_STANDARD_GROUP_NAME), {});
    files.writeGroup(1, sampleGroupName(), {});
    auto settings = files.open();
    auto dialog = MakeForm<TFmGrp>();
    dialog->DoCreate();
    dialog->Show();
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(dialog->Handle()) != FALSE; }));
    const int hidePause = Application.HintHidePause;
    Application.HintHidePause = 30000;
    LONG tooltipHeight = 0;
    for (const UINT dpi : {SystemDpi(), otherDpi()}) {
        SCOPED_TRACE(dpi);
        if (dpi != SystemDpi()) changeDpi(dialog->Handle(), dpi);
        const RECT list = placeOf(dialog->GrpListBox.Handle()), close = placeOf(dialog->BtnOk.Handle());
        EXPECT_NEAR(list.right, ScaleToDpi(209, dpi), 1);
        EXPECT_NEAR(list.bottom, ScaleToDpi(208, dpi), 1);
        EXPECT_NEAR(close.left, ScaleToDpi(216, dpi), 1);
        EXPECT_NEAR(close.top, ScaleToDpi(184, dpi), 1);
        expectLaidOut(dialog->Handle(), dpi, {12});
        keepScreenshot(dialog->Handle(), "group", dpi);
        // The delete button's tooltip, at the dialog's DPI.
        SetCursorPos(0, 0);
        ASSERT_TRUE(waitFor([] { return ShownTooltip().empty(); }));
        POINT center{10, 10};
        ClientToScreen(dialog->BtnGrpdel.Handle(), &center);
        SetCursorPos(center.x, center.y);
        ASSERT_TRUE(waitFor([] { return ShownTooltip() == LoadStr(IDS_GROUP_DELETE_HINT); }));
        const LONG height = fontHeight(TooltipWindow());
        if (tooltipHeight == 0)
            tooltipHeight = height;
        else
            EXPECT_EQ(height, MulDiv(tooltipHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi())));
    }
    SetCursorPos(0, 0);
    Application.HintHidePause = hidePause;
}

TEST_F(DpiLayout, TheVersionDialogAtEachDpi) {
    TAboutBox box(productFile());
    box.DoCreate();
    box.Show();
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(box.Handle()) != FALSE; }));
    for (const UINT dpi : {SystemDpi(), otherDpi()}) {
        SCOPED_TRACE(dpi);
        if (dpi != SystemDpi()) changeDpi(box.Handle(), dpi);
        const RECT ok = placeOf(box.OKButton.Handle()), url = placeOf(box.LbUrl.Handle());
        EXPECT_NEAR(ok.left, ScaleToDpi(199, dpi), 1);
        EXPECT_NEAR(ok.bottom, ScaleToDpi(157, dpi), 1);
        EXPECT_NEAR(url.left, ScaleToDpi(72, dpi), 1);
        EXPECT_NEAR(url.top, ScaleToDpi(88, dpi), 1);
        expectLaidOut(box.Handle(), dpi, {12, 11});
        keepScreenshot(box.Handle(), "version", dpi);
    }
}

// The message and input boxes measure themselves in their font, 12 pixels at 96 DPI
// (in English the message font).
TEST_F(DpiLayout, MessageAndInputBoxesAtEachDpi) {
    const struct {
        const char* name;
        std::string caption;
        std::function<void()> open;
        std::string close;
        std::function<void(HWND box)> check;  // at each DPI
    } boxes[] = {
        {"message", LoadStr(IDS_CONFIRMATION),
         [] {
             MessageDlg(Format(LoadStr(IDS_DELETE_GROUP_QUESTION), {sampleGroupName()}), mtConfirmation, {mbYes, mbNo},
                        0);
         },
         LoadStr(IDS_NO), [](HWND) {}},
        {"input", LoadStr(IDS_CREATE_GROUP_CAPTION),
         [] {
             std::string value = LoadStr(IDS_NEW_GROUP_NAME);
             InputQuery(LoadStr(IDS_CREATE_GROUP_CAPTION), LoadStr(IDS_CREATE_GROUP_PROMPT), value);
         },
         LoadStr(IDS_CANCEL),
         // The default text is selected whole, in the font it is drawn in: the
         // selection covers the text and nothing beyond it.
         [](HWND box) {
             const std::vector<HWND> edits = modal::children(box, "Edit");
             ASSERT_EQ(edits.size(), 1u);
             const HWND edit = edits[0];
             DWORD from = 0, to = 0;
             SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
             EXPECT_EQ(from, 0u);
             EXPECT_EQ(to, static_cast<DWORD>(GetWindowTextLengthW(edit)));
             const int left = static_cast<short>(LOWORD(SendMessageW(edit, EM_POSFROMCHAR, 0, 0)));
             const std::pair<int, int> columns = highlightedColumns(edit);
             EXPECT_NEAR(columns.first, left, 1);
             EXPECT_NEAR(columns.second + 1, left + textWidth(edit), 2);
         }},
    };
    for (const auto& b : boxes) {
        SCOPED_TRACE(b.name);
        std::vector<std::string> checked;
        modal::Driver driver({{b.caption, [&](HWND box) {
                                   for (const UINT dpi : {SystemDpi(), otherDpi()}) {
                                       if (dpi != SystemDpi()) changeDpi(box, dpi);
                                       expectLaidOut(box, dpi, {12});
                                       EXPECT_EQ(fontHeight(box), designedFontHeight(12, dpi));
                                       keepScreenshot(box, b.name, dpi);
                                       b.check(box);
                                       checked.push_back(std::to_string(dpi));
                                   }
                                   modal::press(box, b.close);
                               }}});
        b.open();
        EXPECT_TRUE(driver.Finished());
        EXPECT_EQ(checked.size(), 2u);
    }
}

}  // namespace
