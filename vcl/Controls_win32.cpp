#include "vcl/Controls.h"

#include "base/CodePage.h"
#include "base/Events.h"
#include "base/SysUtils.h"
#include "base/Texts.h"

#include <windowsx.h>

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {

// The control of each window, asked on every message. A window property would do, but
// Wine keeps properties in its server: a lookup there costs a round trip per message.
// A window's messages run on the thread that made it, so each thread keeps its own.
std::unordered_map<HWND, TWinControl*>& controlsByWindow() {
    thread_local std::unordered_map<HWND, TWinControl*> controls;
    return controls;
}
const wchar_t* const windowClassName = L"TolvexWindow";

void registerWindowClass(WNDPROC procedure) {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    windowClass.lpszClassName = windowClassName;
    if (!RegisterClassExW(&windowClass)) throw Exception(LoadStr(IDS_CANNOT_REGISTER_WINDOW_CLASS));
    registered = true;
}

}  // namespace

TShiftState KeyboardShiftState() {
    TShiftState shift = 0;
    if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    if (GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    return shift;
}

COLORREF ColorToRGB(TColor color) {
    const uint32_t value = static_cast<uint32_t>(color);
    if (value & 0x80000000u) return GetSysColor(static_cast<int>(value & 0xFF));
    return value & 0x00FFFFFFu;
}

TWinControl::TWinControl() = default;

TWinControl::~TWinControl() {
    DestroyHandle();
    if (backgroundBrush_) DeleteObject(backgroundBrush_);
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    for (TWinControl* child : children_) child->parent_ = nullptr;
}

TWinControl* TWinControl::FromHandle(HWND window) {
    if (!window) return nullptr;
    const auto found = controlsByWindow().find(window);
    return found == controlsByWindow().end() ? nullptr : found->second;
}

HWND TWinControl::Handle() {
    if (!handle_) {
        TWinControl* outermost = this;
        while (outermost->parent_ && !outermost->parent_->handle_) outermost = outermost->parent_;
        outermost->CreateWindows();
    }
    return handle_;
}

void TWinControl::CreateWindows() {
    if (!handle_) createHandle();
    HWND previous = nullptr;
    for (TWinControl* child : children_) {
        child->CreateWindows();
        // A window made before its turn moves to its place among its siblings.
        if (GetWindow(child->handle_, GW_HWNDPREV) != previous)
            SetWindowPos(child->handle_, previous ? previous : HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        previous = child->handle_;
    }
}

void TWinControl::CreateParams(TCreateParams& params) {
    params.Caption = codepage::widen(caption_);
    params.X = bounds_.Left;
    params.Y = bounds_.Top;
    params.Width = bounds_.Width();
    params.Height = bounds_.Height();
    if (parent_) {
        params.Style = WS_CHILD | WS_CLIPSIBLINGS;
        params.WndParent = parent_->Handle();
    } else {
        params.Style = WS_POPUP;
    }
    if (visible_) params.Style |= WS_VISIBLE;
    if (!enabled_) params.Style |= WS_DISABLED;
}

void TWinControl::createHandle() {
    TCreateParams params;
    CreateParams(params);
    const bool ownClass = params.ClassName[0] == L'\0';
    if (ownClass) registerWindowClass(WindowProcedure);
    HWND window = CreateWindowExW(params.ExStyle, ownClass ? windowClassName : params.ClassName, params.Caption.c_str(),
                                  params.Style, params.X, params.Y, params.Width, params.Height, params.WndParent,
                                  nullptr, GetModuleHandleW(nullptr), this);
    if (!window) throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_WINDOW), {IntToStr(GetLastError())}));
    if (!ownClass) {
        handle_ = window;
        controlsByWindow()[window] = this;
        systemProcedure_ = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProcedure)));
    }
    if (parent_) SendMessageW(window, WM_SETFONT, SendMessageW(parent_->Handle(), WM_GETFONT, 0, 0), FALSE);
    updateBoundsFromWindow();
    CreateWnd();
}

void TWinControl::DestroyHandle() {
    if (handle_) DestroyWindow(handle_);
    handle_ = nullptr;
}

void TWinControl::SetParent(TWinControl* parent) {
    if (parent_ == parent) return;
    if (parent_) {
        auto& siblings = parent_->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    if (handle_) ::SetParent(handle_, parent_ ? parent_->Handle() : nullptr);
}

void TWinControl::SetBounds(int left, int top, int width, int height) {
    bounds_ = Rect(left, top, left + width, top + height);
    if (handle_) MoveWindow(handle_, left, top, width, height, TRUE);
}

void TWinControl::updateBoundsFromWindow() {
    RECT rect{};
    GetWindowRect(handle_, &rect);
    HWND parent = GetParent(handle_);
    if (parent && (GetWindowLongW(handle_, GWL_STYLE) & WS_CHILD))
        MapWindowPoints(HWND_DESKTOP, parent, reinterpret_cast<POINT*>(&rect), 2);
    bounds_ = Rect(rect.left, rect.top, rect.right, rect.bottom);
}

TRect TWinControl::ClientRect() {
    if (!handle_) return Rect(0, 0, Width(), Height());
    RECT rect{};
    GetClientRect(handle_, &rect);
    return Rect(rect.left, rect.top, rect.right, rect.bottom);
}

void TWinControl::SetVisible(bool visible) {
    visible_ = visible;
    if (handle_) ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

void TWinControl::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (handle_) EnableWindow(handle_, enabled);
}

void TWinControl::SetCaption(const std::string& caption) {
    caption_ = caption;
    if (handle_) SetWindowTextW(handle_, codepage::widen(caption).c_str());
}

void TWinControl::SetColor(TColor color) {
    color_ = color;
    Invalidate();
}

COLORREF TWinControl::BackgroundColorRef() const { return ColorToRGB(color_); }

void TWinControl::Invalidate() {
    if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TWinControl::Refresh() {
    if (handle_) RedrawWindow(handle_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

void TWinControl::DefaultHandler(TMessage& message) {
    message.Result = systemProcedure_
                         ? CallWindowProcW(systemProcedure_, handle_, message.Msg, message.WParam, message.LParam)
                         : DefWindowProcW(handle_, message.Msg, message.WParam, message.LParam);
}

void TWinControl::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND: {
        if (systemProcedure_) break;
        if (!backgroundBrush_ || brushColor_ != color_) {
            if (backgroundBrush_) DeleteObject(backgroundBrush_);
            backgroundBrush_ = CreateSolidBrush(BackgroundColorRef());
            brushColor_ = color_;
        }
        RECT rect{};
        GetClientRect(handle_, &rect);
        FillRect(reinterpret_cast<HDC>(message.WParam), &rect, backgroundBrush_);
        message.Result = 1;
        return;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:  // Alt and the keys pressed with it are key presses too
    case WM_KEYUP: {
        const TKeyEvent& event = message.Msg == WM_KEYUP ? OnKeyUp : OnKeyDown;
        if (event) {
            WORD key = static_cast<WORD>(message.WParam);
            RunEvent([&] { event(key, KeyboardShiftState()); });
            if (key == 0) return;
        }
        break;
    }
    case WM_MOUSEMOVE:
        if (OnMouseMove) {
            const int x = GET_X_LPARAM(message.LParam), y = GET_Y_LPARAM(message.LParam);
            RunEvent([&] { OnMouseMove(KeyboardShiftState(), x, y); });
        }
        break;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        if (ReflectNotification(message)) return;
        break;
    case WM_MOVE:
    case WM_SIZE:
        DefaultHandler(message);
        updateBoundsFromWindow();
        return;
    default: break;
    }
    DefaultHandler(message);
}

bool TWinControl::Notification(TMessage& message) {
    // BN_CLICKED and STN_CLICKED are both 0.
    if (message.Msg != WM_COMMAND || HIWORD(message.WParam) != BN_CLICKED || !OnClick) return false;
    RunEvent(OnClick);
    message.Result = 0;
    return true;
}

bool TWinControl::ReflectNotification(TMessage& message) {
    HWND sender = nullptr;
    switch (message.Msg) {
    case WM_COMMAND:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN: sender = reinterpret_cast<HWND>(message.LParam); break;
    case WM_NOTIFY: sender = reinterpret_cast<NMHDR*>(message.LParam)->hwndFrom; break;
    default: return false;
    }
    TWinControl* control = sender && sender != handle_ ? FromHandle(sender) : nullptr;
    return control && control->parent_ == this && control->Notification(message);
}

LRESULT CALLBACK TWinControl::WindowProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    if (msg == WM_NCCREATE) {
        auto* created = static_cast<TWinControl*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        // Not registered, not made: CreateWindowEx fails and createHandle says so.
        if (CatchAll([&] { controlsByWindow()[window] = created; })) return FALSE;
        created->handle_ = window;
    }
    TWinControl* control = FromHandle(window);
    if (!control) return DefWindowProcW(window, msg, wParam, lParam);
    TMessage message{msg, wParam, lParam, 0};
    std::exception_ptr error = CatchAll([&] { control->WndProc(message); });
    if (error) {
        // WM_NCCREATE answers FALSE, WM_CREATE -1: the window is not made.
        message.Result = msg == WM_CREATE ? -1 : 0;
        if (msg == WM_PAINT) {
            // A region whose paint failed is valid all the same, or the paint would
            // come back at once; and while the paints keep failing (each box closed
            // uncovers the window again) the error is reported once.
            ValidateRect(window, nullptr);
            if (std::exchange(control->paintFailing_, true)) error = nullptr;
        }
        ReportLater(std::move(error));
    } else if (msg == WM_PAINT) {
        control->paintFailing_ = false;
    }
    if (msg == WM_NCDESTROY) {
        controlsByWindow().erase(window);
        if (control->systemProcedure_)
            SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(control->systemProcedure_));
        control->handle_ = nullptr;
        control->systemProcedure_ = nullptr;
    }
    return message.Result;
}
