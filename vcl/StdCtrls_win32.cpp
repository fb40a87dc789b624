#include "vcl/StdCtrls.h"

#include "base/CodePage.h"
#include "base/Events.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
#include "vcl/DialogDpi.h"
#include "vcl/Hints.h"

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

namespace {

// A device context of a window, released on every path.
class WindowDC {
public:
    // ReleaseDC needs the window as well as the context, so both are kept. Copying is deleted
    // because a copy would release the same context twice.
    explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~WindowDC() { ReleaseDC(window_, dc_); }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// Selects a font into a device context for the life of the object.
class SelectedFont {
public:
    // SelectObject returns the font selected before, which the destructor puts back. Declare this
    // object after its WindowDC: locals are destroyed in reverse order, so the font is restored
    // before the context is released.
    SelectedFont(HDC dc, HFONT font) : dc_(dc), previous_(SelectObject(dc, font)) {}
    ~SelectedFont() { SelectObject(dc_, previous_); }
    SelectedFont(const SelectedFont&) = delete;
    SelectedFont& operator=(const SelectedFont&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace

int ScaleByDpi(int pixels) { return ScaleToDpi(pixels, SystemDpi()); }

LOGFONTW SystemMessageFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        // Windows' own default, should the question fail.
        LOGFONTW fallback{};
        fallback.lfHeight = -ScaleToDpi(12, SystemDpi());
        fallback.lfWeight = FW_NORMAL;
        fallback.lfCharSet = DEFAULT_CHARSET;
        wcscpy(fallback.lfFaceName, L"Segoe UI");
        return fallback;
    }
    return metrics.lfMessageFont;
}

HFONT TFont::Handle() const {
    static std::map<std::tuple<std::string, int, int, UINT>, HFONT> fonts;
    const UINT dpi = SystemDpi();
    if (UiLanguage() != TUiLanguage::Japanese) {
        // One font for every control, as in Windows' own dialogs.
        HFONT& font = fonts[{"", 0, 0, dpi}];
        if (!font) {
            const LOGFONTW description = SystemMessageFont();
            font = CreateFontIndirectW(&description);
            if (!font)
                throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_FONT), {codepage::narrow(description.lfFaceName)}));
        }
        return font;
    }
    HFONT& font = fonts[{Name, Height, Charset, dpi}];
    if (!font) {
        font = CreateFontW(-ScaleToDpi(Height, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           static_cast<DWORD>(Charset), OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_DONTCARE, codepage::widen(Name).c_str());
        if (!font) throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_FONT), {Name}));
    }
    return font;
}

// ---- TCanvas ----

void TCanvas::TextRect(const TRect& rect, int x, int y, const std::string& text) {
    WindowDC dc(window_);
    SelectedFont font(dc.get(), font_);
    SetTextColor(dc.get(), ColorToRGB(FontColor));
    // The fill below uses the context's background colour, so the brush colour is set here and no
    // brush object is needed.
    SetBkColor(dc.get(), ColorToRGB(BrushColor));
    SetBkMode(dc.get(), OPAQUE);
    const RECT clip{rect.Left, rect.Top, rect.Right, rect.Bottom};
    const std::wstring wide = codepage::widen(text);
    // ETO_OPAQUE fills the whole rectangle even where no text falls, and ETO_CLIPPED cuts the
    // glyphs at its edge. The length counts UTF-16 units, not characters.
    ExtTextOutW(dc.get(), x, y, ETO_OPAQUE | ETO_CLIPPED, &clip, wide.c_str(), static_cast<UINT>(wide.size()), nullptr);
}

int TCanvas::TextWidth(const std::string& text) {
    WindowDC dc(window_);
    SelectedFont font(dc.get(), font_);
    const std::wstring wide = codepage::widen(text);
    // Starts at zero, so text that cannot be measured has width 0.
    SIZE size{};
    GetTextExtentPoint32W(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &size);
    return size.cx;
}

void TCanvas::DrawFocusRect(const TRect& rect) {
    WindowDC dc(window_);
    const RECT area{rect.Left, rect.Top, rect.Right, rect.Bottom};
    ::DrawFocusRect(dc.get(), &area);
}

// ---- TStdControl ----

TStdControl::TStdControl() { StartHintService(); }

// Only the brush is this control's own. Font handles come from the shared map in TFont::Handle and
// must outlive the control.
TStdControl::~TStdControl() {
    if (brush_) DeleteObject(brush_);
}

// The members are set whether or not the window exists: a window made later takes the font in
// CreateWnd, an existing one is told now and redraws itself.
void TStdControl::SetFont(const TFont& font) {
    Font = font;
    ParentFont = false;
    if (HandleAllocated()) SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font.Handle()), TRUE);
}

// The window's own font, which its dialog scales to the DPI it is shown at.
HFONT TStdControl::FontHandle() {
    // With a font of its own and no window yet, the answer comes from Font alone, so asking does
    // not need the window.
    if (!ParentFont && !HandleAllocated()) return Font.Handle();
    HFONT held = reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0));
    // WM_GETFONT gives null when the window uses the system font. That null is passed on for a
    // control following its parent; a control with its own font falls back to that font.
    return held || ParentFont ? held : Font.Handle();
}

// The colour is copied into the canvas, so a later change of Font.Color does not reach a canvas
// already taken.
TCanvas TStdControl::Canvas() { return TCanvas(Handle(), FontHandle(), Font.Color); }

void TStdControl::CreateWnd() {
    if (!ParentFont) SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font.Handle()), FALSE);
}

// One brush is cached and made again only when the colour differs. A returned handle is therefore
// valid until the next call with another colour, or until the control is destroyed, and the caller
// must not delete it.
HBRUSH TStdControl::BrushOf(TColor color) {
    if (!brush_ || brushColor_ != color) {
        if (brush_) DeleteObject(brush_);
        brush_ = CreateSolidBrush(ColorToRGB(color));
        brushColor_ = color;
    }
    return brush_;
}

// ---- TButton ----

void TButton::CreateParams(TCreateParams& params) {
    // The base runs first, so that the class name set here wins and the style bits add to those
    // already there.
    TStdControl::CreateParams(params);
    params.ClassName = L"BUTTON";
    params.Style |= BS_PUSHBUTTON | WS_TABSTOP;
}

// ---- TCheckBox ----

bool TCheckBox::Checked() {
    // BS_AUTOCHECKBOX lets the window flip its own mark when clicked, so the member may be out of
    // date; the window is asked and the member refreshed from it.
    if (HandleAllocated()) checked_ = SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
    return checked_;
}

void TCheckBox::SetChecked(bool checked) {
    checked_ = checked;
    if (HandleAllocated()) SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TCheckBox::CreateParams(TCreateParams& params) {
    TStdControl::CreateParams(params);
    params.ClassName = L"BUTTON";
    params.Style |= BS_AUTOCHECKBOX | WS_TABSTOP;
}

void TCheckBox::CreateWnd() {
    TStdControl::CreateWnd();
    // Carries over a state set before the window existed.
    SendMessageW(Handle(), BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Drawn on the colour of the page it stands on, as the labels beside it.
bool TCheckBox::Notification(TMessage& message) {
    if (message.Msg != WM_CTLCOLORSTATIC && message.Msg != WM_CTLCOLORBTN) return TStdControl::Notification(message);
    const TColor background = Parent() ? Parent()->Color() : Color();
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    SetTextColor(dc, ColorToRGB(Font.Color));
    SetBkColor(dc, ColorToRGB(background));
    // The text background colour covers only the area behind the letters, and the returned brush
    // paints the rest, so both use the same colour. The system does not delete this brush; it
    // stays with the control.
    message.Result = reinterpret_cast<LRESULT>(BrushOf(background));
    return true;
}

// ---- TLabel ----

TLabel::TLabel() = default;

void TLabel::CreateParams(TCreateParams& params) {
    TStdControl::CreateParams(params);
    params.ClassName = L"STATIC";
    params.Style |= SS_LEFT;  // "&" marks the accelerator that focuses the next control
}

void TLabel::CreateWnd() {
    // The base sets the font first. Measuring before that would size the label for a different
    // font.
    TStdControl::CreateWnd();
    if (!AutoSize) return;
    WindowDC dc(Handle());
    SelectedFont font(dc.get(), FontHandle());
    std::wstring text = codepage::widen(Caption());
    RECT area{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only extends the rectangle to the size of the text. As it
    // starts at (0, 0), right and bottom are the width and height. A "&" marking the accelerator
    // is not counted in the width.
    DrawTextW(dc.get(), text.c_str(), static_cast<int>(text.size()), &area, DT_CALCRECT | DT_SINGLELINE);
    SetBounds(Left(), Top(), area.right, area.bottom);
}

bool TLabel::Notification(TMessage& message) {
    if (message.Msg != WM_CTLCOLORSTATIC) return TStdControl::Notification(message);
    const TColor background = ParentColor && Parent() ? Parent()->Color() : Color();
    HDC dc = reinterpret_cast<HDC>(message.WParam);
    SetTextColor(dc, ColorToRGB(Font.Color));
    SetBkColor(dc, ColorToRGB(background));
    message.Result = reinterpret_cast<LRESULT>(BrushOf(background));
    return true;
}

// ---- TListBox ----

TListBox::TListBox() = default;

void TListBox::CreateParams(TCreateParams& params) {
    TStdControl::CreateParams(params);
    params.ClassName = L"LISTBOX";
    params.Style |= WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS;
    // The selection methods choose their messages by MultiSelect, so it has to keep the value it
    // had when the window was created.
    if (MultiSelect) params.Style |= LBS_EXTENDEDSEL;
    if (sorted_) params.Style |= LBS_SORT;
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TListBox::CreateWnd() {
    TStdControl::CreateWnd();
    SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, MAKELPARAM(ScaleByDpi(ItemHeight), 0));
    // A new window starts without an extent, so the stored one is sent again each time a window is
    // made.
    SendMessageW(Handle(), LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(horizontalExtent_), 0);
    // Covers BeginUpdate called before the window existed, and a window made anew in the middle of
    // an update: EndUpdate then finds it suspended as it expects.
    if (updateCount_ > 0) suspendDrawing();
}

int TListBox::Count() { return static_cast<int>(entries_.size()); }

const std::string& TListBox::Strings(int index) {
    if (index < 0 || index >= Count())
        throw EStringListError(Format(LoadStr(IDS_LIST_INDEX_OUT_OF_BOUNDS), {IntToStr(index)}));
    return entries_[static_cast<size_t>(index)];
}

namespace {

// The text as the window keeps it: up to a NUL, and what UTF-8 cannot hold replaced.
std::string asKeptByWindow(const std::string& text, const std::wstring& wide) {
    // Valid text without a NUL is returned as it is. Otherwise the copy is made from the wide text
    // the window was given, cut at the first NUL: "ab", NUL, "cd" is kept as "ab".
    const size_t nul = text.find('\0');
    if (nul == std::string::npos && codepage::isUtf8(text)) return text;
    return codepage::narrow(wide.substr(0, wide.find(L'\0')));
}

}  // namespace

int TListBox::Add(const std::string& text) {
    const std::wstring wide = codepage::widen(text);
    const LRESULT index = SendMessageW(Handle(), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    if (index < 0) throw Exception(LoadStr(IDS_CANNOT_INSERT_LINE));
    entries_.insert(entries_.begin() + index, asKeptByWindow(text, wide));
    return static_cast<int>(index);
}

void TListBox::Insert(int index, const std::string& text) {
    const std::wstring wide = codepage::widen(text);
    const LRESULT at =
        SendMessageW(Handle(), LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(wide.c_str()));
    if (at < 0) throw Exception(LoadStr(IDS_CANNOT_INSERT_LINE));
    entries_.insert(entries_.begin() + at, asKeptByWindow(text, wide));
}

void TListBox::Delete(int index) {
    // The window's answer serves as the range check: an index outside the list gives LB_ERR and
    // leaves both copies unchanged.
    if (SendMessageW(Handle(), LB_DELETESTRING, static_cast<WPARAM>(index), 0) != LB_ERR)
        entries_.erase(entries_.begin() + index);
}

void TListBox::Clear() {
    SendMessageW(Handle(), LB_RESETCONTENT, 0, 0);
    entries_.clear();
}

TStringList TListBox::Items() {
    TStringList items;
    for (const std::string& entry : entries_) items.Add(entry);
    return items;
}

void TListBox::SetItems(const TStringList& items) {
    BeginUpdate();
    try {
        Clear();
        for (int i = 0; i < items.Count(); ++i) Add(items[i]);
    } catch (...) {
        // Without this a failed Add would leave the update count raised and the list undrawn.
        // Entries added before the failure stay.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TListBox::BeginUpdate() {
    // Only the outermost call suspends drawing. Without a window the count alone is raised, and
    // CreateWnd acts on it.
    if (updateCount_++ == 0 && HandleAllocated()) suspendDrawing();
}

void TListBox::EndUpdate() {
    // A call without a matching BeginUpdate is ignored, so the count cannot go negative. Inner
    // calls of nested pairs return after lowering it.
    if (updateCount_ == 0 || --updateCount_ > 0 || !HandleAllocated()) return;
    // The control brings its scroll bars up to date while still marked hidden.
    SendMessageW(Handle(), WM_SETREDRAW, TRUE, 0);
    // Only a window that was visible when the update began is shown again; one that was hidden
    // stays hidden.
    if (hiddenForUpdate_) markShown();
    hiddenForUpdate_ = false;
}

void TListBox::suspendDrawing() {
    SendMessageW(Handle(), WM_SETREDRAW, FALSE, 0);
    hiddenForUpdate_ = markHidden();
}

// The window is marked not visible, as the default WM_SETREDRAW handling does for
// other windows, so that scroll bars appearing or changing meanwhile are not each
// drawn at once (which costs more than adding thousands of entries). True when it
// was visible.
bool TListBox::markHidden() {
    const LONG_PTR style = GetWindowLongPtrW(Handle(), GWL_STYLE);
    if (!(style & WS_VISIBLE)) return false;
    SetWindowLongPtrW(Handle(), GWL_STYLE, style & ~WS_VISIBLE);
    return true;
}

// Visible again, and drawn whole, frame and scroll bars included, at the next paint.
void TListBox::markShown() {
    // The style is read afresh instead of being restored from a saved value, so other style bits
    // changed in the meantime survive.
    SetWindowLongPtrW(Handle(), GWL_STYLE, GetWindowLongPtrW(Handle(), GWL_STYLE) | WS_VISIBLE);
    RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
}

bool TListBox::Selected(int index) {
    if (!MultiSelect) return SendMessageW(Handle(), LB_GETCURSEL, 0, 0) == index;
    // LB_GETSEL gives -1 for an index outside the list, so only a positive answer counts as
    // selected.
    return SendMessageW(Handle(), LB_GETSEL, static_cast<WPARAM>(index), 0) > 0;
}

void TListBox::SetSelected(int index, bool selected) {
    // LB_SETSEL takes the flag first and the index second, and index -1 there means every entry. A
    // single-selection list has one current entry, which LB_SETCURSEL with -1 clears.
    if (MultiSelect)
        SendMessageW(Handle(), LB_SETSEL, selected, index);
    else
        SendMessageW(Handle(), LB_SETCURSEL, selected ? static_cast<WPARAM>(index) : static_cast<WPARAM>(-1), 0);
}

int TListBox::SelCount() {
    // LB_GETSELCOUNT is an error on a single-selection list, so the count of 0 or 1 is derived
    // from the current entry.
    if (!MultiSelect) return SendMessageW(Handle(), LB_GETCURSEL, 0, 0) >= 0 ? 1 : 0;
    return static_cast<int>(SendMessageW(Handle(), LB_GETSELCOUNT, 0, 0));
}

int TListBox::ItemIndex() {
    if (Count() == 0) return -1;
    return static_cast<int>(SendMessageW(Handle(), MultiSelect ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void TListBox::SetItemIndex(int index) {
    // In a multiple-selection list this moves only the focus and leaves the selection alone; in a
    // single-selection list it selects the entry.
    SendMessageW(Handle(), MultiSelect ? LB_SETCARETINDEX : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TListBox::TopIndex() { return static_cast<int>(SendMessageW(Handle(), LB_GETTOPINDEX, 0, 0)); }

int TListBox::ItemAtPos(TPoint point, bool existing) {
    const TRect client = ClientRect();
    if (point.X >= client.Left && point.X < client.Right && point.Y >= client.Top && point.Y < client.Bottom) {
        const int count = Count();
        int index = TopIndex();
        // Starts at the first entry in view. Below the last entry the loop runs out with index
        // equal to count: with three entries 12 pixels high in a taller client area, y = 40 misses
        // 0 to 2 and yields 3, or -1 when an existing entry is wanted.
        for (; index < count; ++index) {
            const TRect item = ItemRect(index);
            if (point.X >= item.Left && point.X < item.Right && point.Y >= item.Top && point.Y < item.Bottom)
                return index;
        }
        if (!existing) return index;
    }
    return -1;
}

TRect TListBox::ItemRect(int index) {
    RECT rect{};
    SendMessageW(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&rect));
    return Rect(rect.left, rect.top, rect.right, rect.bottom);
}

void TListBox::SetSorted(bool sorted) {
    if (sorted == sorted_) return;
    sorted_ = sorted;
    if (HandleAllocated()) recreate();
}

// The sorted mode is a style of the window's creation: the list is made anew and
// filled again, in sorted order when the mode is on.
void TListBox::recreate() {
    HWND old = Handle();
    // Focus, place among the siblings and entries must all be read before DestroyHandle, since
    // WM_NCDESTROY empties entries_.
    const bool focused = GetFocus() == old;
    HWND previous = GetWindow(old, GW_HWNDPREV);
    const TStringList items = Items();
    DestroyHandle();
    HWND created = Handle();
    // The order of sibling windows is also their Tab order, so the new window goes back behind the
    // one it followed. No previous sibling means it was the first.
    SetWindowPos(created, previous ? previous : HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // Add refills window and mirror together. In sorted mode "c", "a", "b" land at 0, 0 and 1,
    // giving a, b, c; with sorting switched off the entries keep the order they had.
    for (int i = 0; i < items.Count(); ++i) Add(items[i]);
    if (focused) SetFocus(created);
}

void TListBox::SetHorizontalExtent(int pixels) {
    horizontalExtent_ = pixels;
    // During an update the window is already marked hidden and EndUpdate will show it, so nothing
    // is hidden or shown here.
    const bool hidden = updateCount_ == 0 && markHidden();  // the scroll bar may appear
    SendMessageW(Handle(), LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(pixels), 0);
    if (hidden) markShown();
}

int TListBox::HorizontalExtent() { return static_cast<int>(SendMessageW(Handle(), LB_GETHORIZONTALEXTENT, 0, 0)); }

int TListBox::TextWidth(const std::string& text) { return Canvas().TextWidth(text); }

void TListBox::BeginDrag() {
    dragPending_ = false;
    dragging_ = true;
    pointerInside_ = false;
    accepted_ = false;
    // With the capture, mouse moves outside the window still arrive here, which is how DragTo
    // learns that the pointer has left.
    SetCapture(Handle());
    if (OnStartDrag) RunEvent(OnStartDrag);
}

void TListBox::DragTo(int x, int y) {
    if (!dragging_) return;
    const TRect client = ClientRect();
    const bool inside = x >= client.Left && x < client.Right && y >= client.Top && y < client.Bottom;
    // Leaving is reported once, and moves that stay outside are not reported. In a client area 100
    // pixels wide, x = 90, 110, 120 gives enter, leave and then nothing.
    if (inside || pointerInside_) {
        const TDragState state = !inside ? dsDragLeave : pointerInside_ ? dsDragMove : dsDragEnter;
        bool accept = false;
        if (OnDragOver) RunEvent([&] { OnDragOver(this, x, y, state, accept); });
        // `accept` starts false on each move, so the handler has to agree every time. An answer
        // given while leaving does not count.
        accepted_ = inside && accept;
    }
    pointerInside_ = inside;
    // During a drag this holds the latest point, which EndDrag passes on as the place of the drop.
    dragStart_ = POINT{x, y};
    SetCursor(LoadCursorW(nullptr, accepted_ ? IDC_ARROW : IDC_NO));
}

void TListBox::EndDrag(bool drop) {
    if (!dragging_) return;
    // Cleared before the capture is released: ReleaseCapture sends WM_CAPTURECHANGED at once, and
    // with the flag still set WndProc would end the drag a second time from inside this call.
    dragging_ = false;
    if (GetCapture() == Handle()) ReleaseCapture();
    if (drop && accepted_ && OnDragDrop) {
        RunEvent([&] { OnDragDrop(this, dragStart_.x, dragStart_.y); });
    } else {
        Invalidate();  // a drag ending elsewhere leaves no mark behind
    }
}

// The automatic drag mode: pressing on an entry that is already selected keeps the
// selection (unless Shift alone is held), so that it can be dragged as one block.
bool TListBox::mouseDown(TMessage& message) {
    const bool shift = (message.WParam & MK_SHIFT) != 0, control = (message.WParam & MK_CONTROL) != 0;
    const TPoint point{GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam)};
    dragStart_ = POINT{point.X, point.Y};
    if (MultiSelect && (!shift || control)) {
        const int index = ItemAtPos(point, true);
        if (index >= 0 && Selected(index)) {
            // The press is kept from the control, which would otherwise reduce the selection to
            // this entry. The control therefore does not take the capture either, and it is taken
            // here.
            dragPending_ = true;
            SetCapture(Handle());
            return true;
        }
    }
    // The control handles the press first, so that the entry pressed on is selected before it can
    // be dragged. WndProc returns after this method and does not pass the message on again.
    DefaultHandler(message);
    // In a multiple-selection list a press with Shift or Ctrl that reaches this point changes the
    // selection and does not prepare a drag.
    dragPending_ = !(MultiSelect && (shift || control));
    return true;
}

void TListBox::WndProc(TMessage& message) {
    if (message.Msg == WM_NCDESTROY) entries_.clear();  // a new window starts empty
    if (message.Msg == WM_SYSKEYUP && OnKeyUp) {
        // A key released with Alt held is a key release too.
        WORD key = static_cast<WORD>(message.WParam);
        const TShiftState shift = KeyboardShiftState();
        RunEvent([&] { OnKeyUp(key, shift); });
    }
    if (DragMode == dmAutomatic) {
        switch (message.Msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (mouseDown(message)) return;
            break;
        case WM_MOUSEMOVE: {
            const int x = GET_X_LPARAM(message.LParam), y = GET_Y_LPARAM(message.LParam);
            // Moves during a drag are not passed on, so the list does not change its selection as
            // the pointer crosses entries.
            if (dragging_) {
                DragTo(x, y);
                return;
            }
            // Small movements do not start a drag. If the system's distance is 4, a press at x =
            // 50 starts one at 54 but not at 53; either axis is enough.
            if (dragPending_ && (message.WParam & MK_LBUTTON) &&
                (std::abs(x - dragStart_.x) >= GetSystemMetrics(SM_CXDRAG) ||
                 std::abs(y - dragStart_.y) >= GetSystemMetrics(SM_CYDRAG))) {
                BeginDrag();
                DragTo(x, y);
                return;
            }
            break;
        }
        case WM_LBUTTONUP:
            dragPending_ = false;
            if (dragging_) {
                // The release point is reported as a last move, so that the acceptance and the
                // position used by EndDrag belong to where the button came up.
                DragTo(GET_X_LPARAM(message.LParam), GET_Y_LPARAM(message.LParam));
                EndDrag(true);
            } else if (GetCapture() == Handle()) {
                // Ends the capture mouseDown took for a press that never became a drag.
                ReleaseCapture();
            }
            break;
        case WM_CAPTURECHANGED:
            // LParam names the window gaining the capture. BeginDrag may take it again while this
            // window already holds it, and that must not cancel the drag.
            if (dragging_ && reinterpret_cast<HWND>(message.LParam) != Handle()) EndDrag(false);
            break;
        case WM_KEYDOWN:
            // Escape cancels without a drop and is not passed on.
            if (dragging_ && message.WParam == VK_ESCAPE) {
                EndDrag(false);
                return;
            }
            break;
        default: break;
        }
    }
    TStdControl::WndProc(message);
}

// ---- TComboBox ----

TComboBox::TComboBox() = default;

void TComboBox::CreateParams(TCreateParams& params) {
    TStdControl::CreateParams(params);
    params.ClassName = L"COMBOBOX";
    params.Style |= CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP;
    // The window's height is that of the list dropped down.
    const int itemHeight = ItemHeight > 0 ? ScaleByDpi(ItemHeight) : params.Height;
    // Room for the rows and a 2-pixel border is added to the closed height. Eight rows of 16
    // pixels add 130. With ItemHeight 0 the closed height stands in for a row: 20 becomes 20 + 160
    // + 2 = 182.
    params.Height += DropDownCount * itemHeight + 2;
}

void TComboBox::CreateWnd() {
    TStdControl::CreateWnd();
    // Item 0 means the rows of the list; the closed field would be -1.
    if (ItemHeight > 0) SendMessageW(Handle(), CB_SETITEMHEIGHT, 0, ScaleByDpi(ItemHeight));
}

int TComboBox::Count() { return static_cast<int>(SendMessageW(Handle(), CB_GETCOUNT, 0, 0)); }

std::string TComboBox::Strings(int index) {
    const LRESULT length = SendMessageW(Handle(), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length == CB_ERR) throw EStringListError(Format(LoadStr(IDS_LIST_INDEX_OUT_OF_BOUNDS), {IntToStr(index)}));
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(Handle(), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(copied < 0 ? 0 : static_cast<size_t>(copied));
    return codepage::narrow(text);
}

int TComboBox::Add(const std::string& text) {
    const std::wstring wide = codepage::widen(text);
    const LRESULT index = SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
    if (index < 0) throw Exception(LoadStr(IDS_CANNOT_INSERT_LINE));
    return static_cast<int>(index);
}

void TComboBox::Clear() { SendMessageW(Handle(), CB_RESETCONTENT, 0, 0); }

void TComboBox::SetItems(const TStringList& items) {
    Clear();
    for (int i = 0; i < items.Count(); ++i) Add(items[i]);
}

TStringList TComboBox::Items() {
    TStringList items;
    const int count = Count();
    for (int i = 0; i < count; ++i) items.Add(Strings(i));
    return items;
}

int TComboBox::ItemIndex() { return static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0)); }

void TComboBox::SetItemIndex(int index) {
    if (index < 0 || index >= Count()) index = -1;  // no entry selected
    // CB_SETCURSEL sends no CBN_SELCHANGE, so setting the selection from code does not raise
    // OnChange.
    SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::string TComboBox::Text() {
    const int index = ItemIndex();
    return index >= 0 ? Strings(index) : std::string();
}

// An entry longer than the closed box is shown whole in the list dropped down: the
// list is made as wide as its widest entry in the font the box holds now.
void TComboBox::fitDroppedWidth() {
    HDC dc = GetDC(Handle());
    if (!dc) return;
    const HGDIOBJ previous = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0)));
    SIZE margin{};
    GetTextExtentPoint32W(dc, L"00", 2, &margin);
    LONG widest = 0;
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        const std::wstring text = codepage::widen(Strings(i));
        SIZE extent{};
        if (GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent))
            widest = std::max(widest, extent.cx);
    }
    SelectObject(dc, previous);
    ReleaseDC(Handle(), dc);
    LONG width = widest + margin.cx;
    if (count > DropDownCount) width += GetSystemMetrics(SM_CXVSCROLL);
    SendMessageW(Handle(), CB_SETDROPPEDWIDTH, static_cast<WPARAM>(width), 0);
}

bool TComboBox::Notification(TMessage& message) {
    if (message.Msg == WM_COMMAND && HIWORD(message.WParam) == CBN_DROPDOWN) {
        fitDroppedWidth();
        return TStdControl::Notification(message);
    }
    if (message.Msg != WM_COMMAND || HIWORD(message.WParam) != CBN_SELCHANGE) return TStdControl::Notification(message);
    if (OnChange) RunEvent(OnChange);
    message.Result = 0;
    return true;
}
