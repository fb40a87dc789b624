/*
 * Builds the windowed controls on system window classes and on the library's own. CreateParams
 * picks the class and styles, CreateWnd adds inner windows such as tabs and arrows once the base
 * has made the handle, and WndProc answers the messages a control treats specially and passes
 * others to its base class. Clicks are recognised from press, capture and release, and their
 * handlers run through RunEvent. The page control keeps tab and page indexes equal, and the spin
 * edit holds its value only as the field's text.
 */
#include "vcl/ExtCtrlsWin.h"

#include "base/CodePage.h"
#include "base/Events.h"
#include "base/SysUtils.h"
#include "base/Texts.h"

#include <commctrl.h>
#include <windowsx.h>

namespace {

bool pointInClient(HWND window, LPARAM position) {
    RECT client{};
    GetClientRect(window, &client);
    // The signed macros matter: under mouse capture the pointer can be left of or above the
    // window, and -5 must not be read as 65531.
    const POINT point{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    return PtInRect(&client, point) != FALSE;
}

// One line of a bevel: the top and left edges in one colour, the others in another;
// the rectangle shrinks by one pixel.
void frame3D(HDC dc, RECT& rect, int topLeftColor, int bottomRightColor) {
    // System brushes belong to Windows and must not be deleted. The bottom and right strips are
    // drawn last, so the top right and bottom left corner pixels take their colour.
    HBRUSH topLeft = GetSysColorBrush(topLeftColor), bottomRight = GetSysColorBrush(bottomRightColor);
    RECT edge{rect.left, rect.top, rect.right, rect.top + 1};
    FillRect(dc, &edge, topLeft);
    edge = RECT{rect.left, rect.top, rect.left + 1, rect.bottom};
    FillRect(dc, &edge, topLeft);
    edge = RECT{rect.left, rect.bottom - 1, rect.right, rect.bottom};
    FillRect(dc, &edge, bottomRight);
    edge = RECT{rect.right - 1, rect.top, rect.right, rect.bottom};
    FillRect(dc, &edge, bottomRight);
    InflateRect(&rect, -1, -1);
}

// bvNone draws nothing and leaves the rectangle as it is; the other cuts take one pixel from each
// side.
void drawBevel(HDC dc, RECT& rect, TBevelCut cut) {
    if (cut == bvRaised) frame3D(dc, rect, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    if (cut == bvLowered) frame3D(dc, rect, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
}

}  // namespace

// ---- TCustomContainer ----

void TCustomContainer::CreateParams(TCreateParams& params) {
    TStdControl::CreateParams(params);
    // Clipping keeps the container's own painting off its children; WS_EX_CONTROLPARENT lets
    // dialog keyboard navigation step into them.
    params.Style |= WS_CLIPCHILDREN;
    params.ExStyle |= WS_EX_CONTROLPARENT;
}

void TCustomContainer::WndProc(TMessage& message) {
    switch (message.Msg) {
    // Only the handle is remembered, for WM_GETFONT to return; the font is not owned here.
    case WM_SETFONT: font_ = reinterpret_cast<HFONT>(message.WParam); return;
    case WM_GETFONT: message.Result = reinterpret_cast<LRESULT>(font_); return;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // The child is asked first, and the container's colour applies only when the reflection
        // was not handled.
        if (ReflectNotification(message)) return;
        // Children without colours of their own stand on the container's colour.
        SetBkColor(reinterpret_cast<HDC>(message.WParam), ColorToRGB(Color()));
        // The brush fills the child's background, while the colour set on the device context goes
        // behind its text; both must match.
        message.Result = reinterpret_cast<LRESULT>(BrushOf(Color()));
        return;
    default: break;
    }
    TStdControl::WndProc(message);
}

// ---- TPanel ----

void TPanel::PaintTo(HDC dc) {
    RECT rect{};
    GetClientRect(Handle(), &rect);
    // Each bevel shrinks the rectangle, so the fill and the caption stay inside: two bevels leave
    // a 100 by 40 panel 96 by 36.
    drawBevel(dc, rect, BevelOuter);
    drawBevel(dc, rect, BevelInner);
    FillRect(dc, &rect, BrushOf(Color()));
    const std::wstring caption = codepage::widen(Caption());
    if (caption.empty()) return;
    HGDIOBJ previous = SelectObject(dc, FontHandle());
    SetTextColor(dc, ColorToRGB(Font.Color));
    SetBkMode(dc, TRANSPARENT);
    const UINT align = Alignment == taCenter ? DT_CENTER : Alignment == taRightJustify ? DT_RIGHT : DT_LEFT;
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &rect,
              DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS | align);
    // The device context is the caller's, so its own font goes back in.
    SelectObject(dc, previous);
}

void TPanel::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        // BeginPaint validates the update region; without it Windows would keep sending WM_PAINT.
        HDC dc = BeginPaint(Handle(), &paint);
        PaintTo(dc);
        EndPaint(Handle(), &paint);
        return;
    }
    case WM_SETTEXT:
        // The base handles the new text first; the repaint is needed because PaintTo draws the
        // caption itself.
        TCustomContainer::WndProc(message);
        Invalidate();
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // The second press of a quick pair can arrive as a double click, so it counts as a press
        // too. Capture brings the release here even when the pointer has left the panel.
        pressed_ = true;
        SetCapture(Handle());
        break;
    case WM_LBUTTONUP:
        if (pressed_) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once. Releasing
            // outside the panel ends the press without a click.
            pressed_ = false;
            ReleaseCapture();
            if (pointInClient(Handle(), message.LParam) && OnClick) RunEvent(OnClick);
        }
        break;
    // Another window took the capture: the press is dropped, and a later release does not click.
    case WM_CAPTURECHANGED: pressed_ = false; break;
    default: break;
    }
    TCustomContainer::WndProc(message);
}

// ---- TSpeedButton ----

void TSpeedButton::CreateParams(TCreateParams& params) {
    TStdControl::CreateParams(params);
    params.ClassName = L"BUTTON";
    params.Style |= BS_PUSHBUTTON;  // no WS_TABSTOP: the button never takes the focus
}

// The system button takes the focus when pressed; this one tracks the mouse itself.
void TSpeedButton::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        pressed_ = true;
        SetCapture(Handle());
        // BM_SETSTATE changes only the pushed look; it neither moves the focus nor reports a
        // click.
        SendMessageW(Handle(), BM_SETSTATE, TRUE, 0);
        return;
    case WM_MOUSEMOVE:
        if (pressed_) {
            // While held, the button looks pushed only as long as the pointer is over it, which
            // shows whether a release would click.
            SendMessageW(Handle(), BM_SETSTATE, pointInClient(Handle(), message.LParam), 0);
            return;
        }
        break;
    case WM_LBUTTONUP:
        if (pressed_) {
            pressed_ = false;
            ReleaseCapture();
            SendMessageW(Handle(), BM_SETSTATE, FALSE, 0);
            if (pointInClient(Handle(), message.LParam) && OnClick) RunEvent(OnClick);
        }
        return;
    case WM_CAPTURECHANGED:
        // After a normal release pressed_ is already false, so this resets the look only when the
        // capture was lost midway.
        if (pressed_) {
            pressed_ = false;
            SendMessageW(Handle(), BM_SETSTATE, FALSE, 0);
        }
        break;
    case WM_GETDLGCODE:
        // The base answers first so that its other flags survive; then the button is reported as a
        // push button that is not the default one.
        TStdControl::WndProc(message);
        message.Result |= DLGC_UNDEFPUSHBUTTON;
        message.Result &= ~static_cast<LRESULT>(DLGC_DEFPUSHBUTTON);
        return;
    default: break;
    }
    TStdControl::WndProc(message);
}

// ---- TPageControl ----

void TPageControl::AddPage(TTabSheet& sheet) {
    // Sheets should be added before the window is created: only CreateWnd inserts tabs and sizes
    // the sheets.
    sheet.SetParent(this);
    // The count before push_back is this sheet's index, so with activePage_ at 0 the first sheet
    // is shown and later ones start hidden.
    sheet.SetVisible(static_cast<int>(pages_.size()) == activePage_);
    pages_.push_back(&sheet);
}

void TPageControl::CreateWnd() {
    TCustomContainer::CreateWnd();
    const TRect client = ClientRect();
    // WS_CLIPSIBLINGS keeps the tab control from painting over the sheets, which are its siblings
    // and overlap it.
    tabs_ = CreateWindowExW(0, WC_TABCONTROLW, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0,
                            client.Width(), client.Height(), Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!tabs_) throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_WINDOW), {IntToStr(GetLastError())}));
    SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle()), FALSE);
    for (size_t i = 0; i < pages_.size(); ++i) {
        std::wstring text = codepage::widen(pages_[i]->Caption());
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text.data();
        // Inserting at i makes the tab index equal the page index, which showActivePage and the
        // selection notification rely on.
        SendMessageW(tabs_, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
    }
    // The sheets stand above the tabs, over the tabs' display area.
    SetWindowPos(tabs_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RECT display{0, 0, client.Width(), client.Height()};
    // With FALSE the message turns the control's whole rectangle into the display area below the
    // tabs.
    SendMessageW(tabs_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    for (TTabSheet* sheet : pages_)
        sheet->SetBounds(display.left, display.top, display.right - display.left, display.bottom - display.top);
    showActivePage();
}

void TPageControl::SetActivePageIndex(int index) {
    // An index out of range, including the -1 of a tab control without a selection, leaves the
    // active page alone.
    if (index < 0 || index >= PageCount()) return;
    activePage_ = index;
    showActivePage();
}

void TPageControl::showActivePage() {
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so this does not come back through WndProc. Before the
    // window exists only the sheets' visibility changes, and CreateWnd selects the tab later.
    if (tabs_) SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(activePage_), 0);
    for (int i = 0; i < PageCount(); ++i)
        if (i != activePage_) pages_[static_cast<size_t>(i)]->SetVisible(false);
    if (activePage_ < PageCount()) pages_[static_cast<size_t>(activePage_)]->SetVisible(true);
}

void TPageControl::WndProc(TMessage& message) {
    if (message.Msg == WM_NOTIFY && tabs_ && reinterpret_cast<NMHDR*>(message.LParam)->hwndFrom == tabs_) {
        // TCN_SELCHANGE arrives after the selection has moved, so TCM_GETCURSEL gives the new tab.
        // The 0 returned for other notifications lets a pending change go ahead.
        if (reinterpret_cast<NMHDR*>(message.LParam)->code == TCN_SELCHANGE)
            SetActivePageIndex(static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
        message.Result = 0;
        return;
    }
    TCustomContainer::WndProc(message);
}

// ---- TSpinEdit ----

void TSpinEdit::CreateParams(TCreateParams& params) {
    TStdControl::CreateParams(params);
    params.ClassName = L"EDIT";
    // The arrows are a child window inside the field; WS_CLIPCHILDREN keeps the edit from drawing
    // over them.
    params.Style |= ES_AUTOHSCROLL | WS_TABSTOP | WS_CLIPCHILDREN;
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TSpinEdit::CreateWnd() {
    TStdControl::CreateWnd();
    RECT client{};
    GetClientRect(Handle(), &client);
    const int arrowsWidth = ScaleByDpi(15);
    HWND arrows = CreateWindowExW(0, UPDOWN_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, client.right - arrowsWidth, 0,
                                  arrowsWidth, client.bottom, Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    // The arrows may take a width of their own: they stand inside the field's right edge.
    RECT made{};
    GetWindowRect(arrows, &made);
    const int madeWidth = made.right - made.left;
    if (madeWidth != arrowsWidth)
        SetWindowPos(arrows, nullptr, client.right - madeWidth, 0, madeWidth, client.bottom,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    // The arrows only report their clicks (UDN_DELTAPOS); the value lives in the text.
    SendMessageW(arrows, UDM_SETRANGE32, 0, 100);
    // The middle of the range leaves room both ways, and it stays there because WndProc refuses
    // each change.
    SendMessageW(arrows, UDM_SETPOS32, 0, 50);
    // The right margin is the high word; it keeps the text from running under the arrows.
    SendMessageW(Handle(), EM_SETMARGINS, EC_RIGHTMARGIN, MAKELPARAM(0, madeWidth + 2));
}

int TSpinEdit::checkValue(int value) const {
    // Equal limits mean no limit: with both at 0, 150 stays 150, while 0 to 100 makes it 100.
    if (MaxValue == MinValue) return value;
    if (value < MinValue) return MinValue;
    if (value > MaxValue) return MaxValue;
    return value;
}

int TSpinEdit::Value() {
    int32_t value = 0;
    // Not clamped: a typed "150" reads as 150 until SetValue writes the field again.
    return TryStrToInt(Text(), value) ? value : MinValue;
}

void TSpinEdit::SetValue(int value) { SetText(IntToStr(checkValue(value))); }

std::string TSpinEdit::Text() {
    // Before the window exists the caption holds the text.
    if (!HandleAllocated()) return Caption();
    // One extra character for the terminator; the string is then cut to the count really copied,
    // which leaves it out.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(Handle())) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(Handle(), text.data(), static_cast<int>(text.size()))));
    return codepage::narrow(text);
}

void TSpinEdit::SetText(const std::string& text) { SetCaption(text); }

void TSpinEdit::step(int delta) {
    // At a maximum of 100 a step up computes 101 and is clamped back to 100; from text that is not
    // a number it starts at MinValue.
    SetValue(Value() + delta);
    // Selects the whole text, so that typing replaces it.
    SendMessageW(Handle(), EM_SETSEL, 0, -1);
}

void TSpinEdit::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR*>(message.LParam)->code == UDN_DELTAPOS) {
            // Only the sign counts, so an accelerated delta of 5 still moves the value by 1.
            step(reinterpret_cast<NMUPDOWN*>(message.LParam)->iDelta > 0 ? 1 : -1);
            message.Result = 1;  // the arrows' own position stays put
            return;
        }
        break;
    case WM_KEYDOWN:
        if (message.WParam == VK_UP || message.WParam == VK_DOWN) {
            // Handled without the base, so the edit does not also move its caret.
            step(message.WParam == VK_UP ? 1 : -1);
            return;
        }
        break;
    case WM_KILLFOCUS:
        // The edit finishes its own focus handling before the text may be rewritten.
        TStdControl::WndProc(message);
        // Leaving the field clamps what was typed.
        if (checkValue(Value()) != Value()) SetValue(Value());
        return;
    default: break;
    }
    TStdControl::WndProc(message);
}
