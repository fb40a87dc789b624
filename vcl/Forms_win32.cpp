/*
 * Runs the Win32 side of forms and of the application: window styles, modal loops, painting and
 * the message loop. RunLoopUntil takes messages from the thread's queue and hands them to
 * processMessage, which dispatches them to window procedures such as TForm::WndProc. ShowModal
 * nests another RunLoopUntil inside the outer one, and both watch the application's terminated_
 * flag. Errors caught in the application window's callbacks are queued, and a message posted to
 * that window has them reported from the loop. Initialize has to come before Run, since it
 * installs the error reporter and the common controls.
 */
#include "vcl/Forms.h"

#include "base/CodePage.h"
#include "base/Events.h"
#include "base/SysUtils.h"
#include "base/Texts.h"
#include "vcl/Timer.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

TApplication Application;
TScreen Screen;

namespace {

const wchar_t* const applicationClassName = L"TolvexApplication";

// Posted to the application window when an error waits to be reported.
constexpr UINT reportErrorsMessage = WM_APP + 1;

// Win32 calls this procedure, so no exception may leave it: noexcept would end the process. Errors
// of the timer, signal and activation handlers are therefore caught and queued by ReportLater.
// WM_ACTIVATEAPP still goes on to DefWindowProcW.
LRESULT CALLBACK applicationWindowProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept {
    switch (msg) {
    case reportErrorsMessage: ReportPendingErrors(); return 0;
    case WM_TIMER: ReportLater(CatchAll([&] { TTimer::Dispatch(wParam); })); return 0;
    case kThreadSignalMessage: ReportLater(CatchAll([&] { TThreadSignal::Dispatch(wParam); })); return 0;
    case WM_ACTIVATEAPP:
        if (wParam) ReportLater(CatchAll([] { Application.Activate(); }));
        break;
    default: break;
    }
    return DefWindowProcW(window, msg, wParam, lParam);
}

// The first letter upper case, the rest lower, as the default title is formed.
std::string titleFromExeName(const std::string& exeName) {
    std::string name = ExtractFileName(exeName);
    name = name.substr(0, name.size() - ExtractFileExt(name).size());
    // Changes ASCII letters alone, so "dEMO" becomes "Demo" and the bytes of other characters stay
    // as they are.
    for (size_t i = 0; i < name.size(); ++i) {
        char& c = name[i];
        if (i == 0 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (i > 0 && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// GetActiveWindow sees just this thread's windows and gives null when another application is in
// front. The application window then serves as owner, and is created if it does not exist yet.
HWND messageBoxOwner() {
    HWND active = GetActiveWindow();
    return active ? active : Application.Handle();
}

}  // namespace

// ---- TForm ----

TForm::TForm() { SetVisible(false); }

// Only the window goes here: OnDestroy has run in BeforeDestruction, while the
// derived form still existed. A form deleted without it (not through FormPtr) loses
// its OnDestroy rather than running it on a half-destroyed object.
TForm::~TForm() { DestroyHandle(); }

// The flag is set before OnDestroy runs, so a second or nested call returns at once. OnDestroy is
// skipped for a form whose DoCreate was not reached, as its OnCreate did not run either.
void TForm::BeforeDestruction() noexcept {
    if (destroyed_) return;
    destroyed_ = true;
    if (created_ && OnDestroy) RunEvent(OnDestroy);
    DestroyHandle();
}

void FormDeleter::operator()(TForm* form) const noexcept {
    form->BeforeDestruction();
    delete form;
}

// created_ is set before the handler runs, so a form whose OnCreate fails still gets its
// OnDestroy.
void TForm::DoCreate() {
    created_ = true;
    if (OnCreate) RunEvent(OnCreate);
}

// Runs for a new window, and again from applyStyle and SetClientSize to work out styles, so it
// must do no more than fill params from the form's fields.
void TForm::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    // Show makes the form visible once its bounds are set; a window created visible would appear
    // too early and in the wrong place.
    params.Style &= ~static_cast<DWORD>(WS_VISIBLE);
    params.Style |= WS_CLIPCHILDREN;
    // For a window without WS_CHILD this is the owner, not a parent: the form stays above the
    // application window and is destroyed along with it.
    if (!Parent()) params.WndParent = Application.Handle();
    switch (borderStyle_) {
    case bsNone: break;
    case bsSingle: params.Style |= WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX; break;
    case bsSizeable: params.Style |= WS_OVERLAPPEDWINDOW; break;
    case bsDialog:
        params.Style |= WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
        params.ExStyle |= WS_EX_DLGMODALFRAME;
        break;
    }
    if (formStyle_ == fsStayOnTop) params.ExStyle |= WS_EX_TOPMOST;
}

void TForm::CreateWnd() {
    // LoadIconW gives null when the program has no MAINICON resource, and no icon is set then. The
    // icon is shared, so it must not be destroyed here.
    HICON icon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
    if (icon) SendMessageW(TWinControl::Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void TForm::applyStyle() {
    // Without a window there is nothing to change: CreateParams reads the same fields when the
    // window is made.
    if (!HandleAllocated()) return;
    TCreateParams params;
    CreateParams(params);
    HWND window = TWinControl::Handle();
    // These bits hold the window's present state, which CreateParams does not know. Without them a
    // style change would hide a visible form or enable one that a modal form has disabled.
    const DWORD keep = GetWindowLongW(window, GWL_STYLE) & (WS_VISIBLE | WS_DISABLED | WS_MAXIMIZE | WS_MINIMIZE);
    SetWindowLongW(window, GWL_STYLE, static_cast<LONG>(params.Style | keep));
    SetWindowLongW(window, GWL_EXSTYLE, static_cast<LONG>(params.ExStyle));
    // Windows keeps the old frame until SWP_FRAMECHANGED makes it recalculate, and the topmost
    // state changes through the insert-after handle rather than through the extended style.
    SetWindowPos(window, formStyle_ == fsStayOnTop ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

void TForm::SetBorderStyle(TBorderStyle style) {
    borderStyle_ = style;
    applyStyle();
}

void TForm::SetFormStyle(TFormStyle style) {
    formStyle_ = style;
    applyStyle();
}

// On a form not yet visible the state is just stored; Show reads it later.
void TForm::SetWindowState(TWindowState state) {
    windowState_ = state;
    if (HandleAllocated() && Visible()) Show();
}

void TForm::SetClientSize(int width, int height) {
    TCreateParams params;
    CreateParams(params);
    RECT rect{0, 0, width, height};
    // The rectangle grows outward from the client area, so left and top can turn negative. If 400
    // by 300 becomes (-8, -31, 408, 308), the form gets 416 by 339. FALSE means that the window
    // has no menu.
    AdjustWindowRectEx(&rect, params.Style, FALSE, params.ExStyle);
    SetBounds(Left(), Top(), rect.right - rect.left, rect.bottom - rect.top);
}

void TForm::Show() {
    // Bounds are settled before SetVisible, so the form does not appear in one place and then jump
    // to another.
    HWND window = TWinControl::Handle();
    const bool child = (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) != 0;
    if (windowState_ == wsMaximized) {
        // A borderless maximized window covers the whole screen; a child its host's client area.
        RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        // A child's bounds count from its host's client area, and GetClientRect starts at 0, 0, so
        // the rectangle fits without conversion.
        if (child) GetClientRect(GetParent(window), &area);
        SetBounds(area.left, area.top, area.right - area.left, area.bottom - area.top);
    } else if (Position == poScreenCenter) {
        // On a screen 1920 wide, a form 800 wide gets Left (1920 - 800) / 2 = 560.
        SetBounds((GetSystemMetrics(SM_CXSCREEN) - Width()) / 2, (GetSystemMetrics(SM_CYSCREEN) - Height()) / 2,
                  Width(), Height());
    }
    SetVisible(true);
    if (!child) SetForegroundWindow(window);
}

void TForm::Close() {
    // A modal form is not hidden here. Setting ModalResult makes the loop in ShowModal ask
    // OnCloseQuery and then leave, so asking here too would put the question twice.
    if (modal_) {
        ModalResult = mrCancel;
        return;
    }
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(canClose);
    if (!canClose) return;
    // Just caNone keeps the form open. Any other action hides it or, for the main form, ends the
    // application.
    TCloseAction action = caHide;
    if (OnClose) OnClose(action);
    if (action == caNone) return;
    if (Application.MainForm == this)
        Application.Terminate();
    else
        SetVisible(false);
}

namespace {

// The thread's visible and enabled windows, disabled for the life of the object and
// enabled again however the modal loop ends; the first one is activated then.
class DisabledOwners {
public:
    DisabledOwners() {
        // The windows are collected first and disabled afterwards, so the enumeration does not run
        // over windows that are changing.
        ForEachThreadWindow([this](HWND window) {
            if (IsWindowVisible(window) && IsWindowEnabled(window)) windows_.push_back(window);
        });
        for (HWND window : windows_) EnableWindow(window, FALSE);
    }
    ~DisabledOwners() {
        for (HWND window : windows_) EnableWindow(window, TRUE);
        if (!windows_.empty()) SetActiveWindow(windows_.front());
    }
    DisabledOwners(const DisabledOwners&) = delete;
    DisabledOwners& operator=(const DisabledOwners&) = delete;

private:
    // Holds just the windows this object disabled itself. Those an outer modal form had disabled
    // are left out, so closing an inner one does not enable them too early.
    std::vector<HWND> windows_;
};

// A form's modal state, left on every path: hidden and no longer modal, before its
// owners are enabled and activated again.
class ModalState {
public:
    ModalState(TForm& form, bool& modal) : form_(form), modal_(modal) { modal_ = true; }
    ~ModalState() {
        form_.SetVisible(false);
        modal_ = false;
    }
    ModalState(const ModalState&) = delete;
    ModalState& operator=(const ModalState&) = delete;

private:
    TForm& form_;
    // The form's own modal_ flag, which Close reads to choose between ending the modal loop and
    // hiding the form.
    bool& modal_;
};

}  // namespace

namespace {

// One enumeration of windows by Win32: each window visited through the catch-all
// wrapper; an error ends it and is raised again once Win32 has returned.
struct WindowEnumeration {
    // A reference, not a copy: the structure lives on the stack of the ForEach function, whose
    // argument outlives it.
    const std::function<void(HWND)>& visit;
    std::exception_ptr error;

    static BOOL CALLBACK Visit(HWND window, LPARAM data) noexcept {
        auto& state = *reinterpret_cast<WindowEnumeration*>(data);
        state.error = CatchAll([&] { state.visit(window); });
        return state.error ? FALSE : TRUE;
    }
    LPARAM Data() { return reinterpret_cast<LPARAM>(this); }
    void RaiseError() const {
        if (error) std::rethrow_exception(error);
    }
};

}  // namespace

// Visits the top-level windows of the calling thread, without their children.
void ForEachThreadWindow(const std::function<void(HWND)>& visit) {
    WindowEnumeration enumeration{visit, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), WindowEnumeration::Visit, enumeration.Data());
    enumeration.RaiseError();
}

// Visits descendants at every depth, not just the direct children of parent.
void ForEachChildWindow(HWND parent, const std::function<void(HWND)>& visit) {
    WindowEnumeration enumeration{visit, nullptr};
    EnumChildWindows(parent, WindowEnumeration::Visit, enumeration.Data());
    enumeration.RaiseError();
}

TModalResult TForm::ShowModal() {
    // The order of these two objects matters. The later one is destroyed first, so the form is
    // hidden before its owners are enabled and activated. Both exist before Show, so a form still
    // hidden is not among the windows disabled.
    DisabledOwners owners;
    ModalState modal(*this, modal_);
    ModalResult = mrNone;
    Show();
    // The loop asks this before it takes a message and again after idling. A ModalResult set by a
    // button or by Close ends it just when OnCloseQuery agrees; otherwise the result goes back to
    // mrNone and the form stays open.
    Application.RunLoopUntil([this] {
        if (ModalResult == mrNone) return false;
        bool canClose = true;
        // A handler that fails counts as a refusal, so an error does not close the form.
        if (OnCloseQuery && !RunEvent([&] { OnCloseQuery(canClose); })) canClose = false;
        if (!canClose) ModalResult = mrNone;
        return canClose;
    });
    if (ModalResult == mrNone) ModalResult = mrCancel;  // the application ended
    return ModalResult;
}

// The order of adding is the stacking order: PaintTo draws from first to last, and the mouse
// search goes from last to first.
void TForm::AddGraphicChild(TGraphicChild child) { graphicChildren_.push_back(std::move(child)); }

namespace {

// Multiplies in 64 bits, as 50000 by 50000 is 2,500,000,000 and would overflow an int. An empty or
// inverted rectangle counts as 0.
int64_t Pixels(const TRect& area) {
    return area.Width() > 0 && area.Height() > 0 ? int64_t{area.Width()} * area.Height() : 0;
}

}  // namespace

void TForm::PaintTo(PixelBuffer& target) {
    const TRect clip = Rect(0, 0, target.Width(), target.Height());
    // The largest area a child covers with opaque pixels is painted once, by the
    // child: whatever the others paint there lies under it or is blended over it.
    TRect covered = Rect(0, 0, 0, 0);
    for (TGraphicChild& child : graphicChildren_) {
        // A child without an OpaqueArea function makes no claim to cover anything, so the
        // background is painted beneath it.
        if (!child.Visible() || !child.OpaqueArea) continue;
        const TRect area = child.OpaqueArea(target, clip);
        // The comparison is strict, so the first of two equal areas is kept, and an empty one does
        // not replace the starting value.
        if (Pixels(area) > Pixels(covered)) covered = area;
    }
    target.FillAround(covered, PixelOf(static_cast<TColor>(BackgroundColorRef())));
    for (TGraphicChild& child : graphicChildren_)
        if (child.Visible() && child.Paint) child.Paint(target, clip);
}

namespace {

// BeginPaint and EndPaint around a paint, on every path out of it.
class PaintScope {
public:
    explicit PaintScope(HWND window) : window_(window) { dc_ = BeginPaint(window_, &paint_); }
    ~PaintScope() { EndPaint(window_, &paint_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC dc() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

}  // namespace

void TForm::paint() {
    // BeginPaint comes before the check for an empty client area because it validates the window's
    // update region. Returning without it would make Windows send WM_PAINT again and again.
    PaintScope scope(TWinControl::Handle());
    const TRect client = ClientRect();
    if (client.Width() <= 0 || client.Height() <= 0) return;
    // One buffer for every paint, resized with the window: painting a slide then
    // touches no fresh memory.
    backBuffer_.Resize(client.Width(), client.Height());
    PaintTo(backBuffer_);
    BITMAPINFO info{};
    // The header has to describe PixelBuffer exactly: 32 bits a pixel, rows without padding, first
    // row at the top. A positive height would turn the picture upside down.
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = backBuffer_.Width();
    info.bmiHeader.biHeight = -backBuffer_.Height();  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetDIBitsToDevice(scope.dc(), 0, 0, static_cast<DWORD>(backBuffer_.Width()),
                      static_cast<DWORD>(backBuffer_.Height()), 0, 0, 0, static_cast<UINT>(backBuffer_.Height()),
                      backBuffer_.Pixels().data(), &info, DIB_RGB_COLORS);
}

bool TForm::mouseMoveToGraphicChild(TMessage& message) {
    // These macros keep the sign. Coordinates can be negative while the mouse is captured, and
    // plain LOWORD would turn -1 into 65535.
    const int x = GET_X_LPARAM(message.LParam), y = GET_Y_LPARAM(message.LParam);
    // Goes from the last child to the first, so that the one drawn on top gets the mouse.
    for (auto child = graphicChildren_.rbegin(); child != graphicChildren_.rend(); ++child) {
        const TRect bounds = child->BoundsRect();
        // Left and top belong to the child, right and bottom do not, so two children side by side
        // do not both claim the edge.
        if (!child->Visible() || x < bounds.Left || x >= bounds.Right || y < bounds.Top || y >= bounds.Bottom) continue;
        if (child->OnMouseMove) {
            const TShiftState shift = KeyboardShiftState();
            // The handler gets coordinates relative to the child: x = 120 over a child whose Left
            // is 100 arrives as 20.
            RunEvent([&] { child->OnMouseMove(shift, x - bounds.Left, y - bounds.Top); });
        }
        // The topmost child takes the message even without a handler, so nothing beneath it sees
        // the move.
        return true;
    }
    return false;
}

// A return here keeps the message from TWinControl, a break passes it on. Forms without graphic
// children leave erasing and painting to the base class.
void TForm::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_ERASEBKGND:
        if (!graphicChildren_.empty()) {
            message.Result = 1;  // WM_PAINT draws background and pictures in one go
            return;
        }
        break;
    case WM_PAINT:
        if (!graphicChildren_.empty()) {
            paint();
            return;
        }
        break;
    case WM_MOUSEMOVE:
        if (mouseMoveToGraphicChild(message)) return;
        break;
    case WM_SETCURSOR:
        // The low word is the hit-test code. Outside the client area, and when ApplyCursor returns
        // false, the default handling picks the cursor, such as the sizing arrows on the border.
        if (LOWORD(message.LParam) == HTCLIENT && Screen.ApplyCursor()) {
            message.Result = TRUE;
            return;
        }
        break;
    case WM_ACTIVATEAPP:
        if (message.WParam) Application.Activate();
        break;
    // Not passed on, because the default handling of WM_CLOSE destroys the window even if
    // OnCloseQuery refused.
    case WM_CLOSE: Close(); return;
    default: break;
    }
    TWinControl::WndProc(message);
}

// ---- TApplication ----

HWND TApplication::Handle() {
    if (handle_) return handle_;
    // Kept apart from handle_, so that a call after a failed window creation does not register the
    // class a second time, which would fail.
    static bool registered = false;
    if (!registered) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = applicationWindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(GetModuleHandleW(nullptr), L"MAINICON");
        windowClass.lpszClassName = applicationClassName;
        if (!RegisterClassExW(&windowClass)) throw Exception(LoadStr(IDS_CANNOT_REGISTER_WINDOW_CLASS));
        registered = true;
    }
    HWND window = CreateWindowExW(0, applicationClassName, codepage::widen(Title()).c_str(),
                                  WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 0, 0,
                                  nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!window) throw Exception(Format(LoadStr(IDS_CANNOT_CREATE_WINDOW), {IntToStr(GetLastError())}));
    // Stored just after success, so a later call tries again once an exception has left this
    // method.
    handle_ = window;
    // Errors caught in callbacks are reported from the loop, woken by this message.
    SetReportWaker([window] { PostMessageW(window, reportErrorsMessage, 0, 0); });
    return handle_;
}

void TApplication::Initialize() {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES | ICC_UPDOWN_CLASS |
                                                       ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    // Errors are shown through ShowException from here on. The lambda keeps this, so the object
    // must outlive the reporter's use.
    SetErrorReporter([this](const std::string& message) { ShowException(message); });
}

std::string TApplication::ExeName() const {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A path that does not fit returns the full buffer size, so a smaller length means the
        // whole path is there. The buffer grows from 260 to 520, 1040 and so on. A failed call
        // returns 0 and gives an empty name.
        if (length < path.size()) {
            path.resize(length);
            return codepage::narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string TApplication::Title() const { return title_.empty() ? titleFromExeName(ExeName()) : title_; }

void TApplication::SetTitle(const std::string& title) {
    title_ = title;
    // Without a window the text is just stored; Handle passes Title() when it creates one.
    if (handle_) SetWindowTextW(handle_, codepage::widen(title).c_str());
}

void TApplication::ShowException(const std::string& message) {
    MessageBoxW(messageBoxOwner(), codepage::widen(message).c_str(), codepage::widen(Title()).c_str(),
                MB_OK | MB_ICONSTOP);
}

void TApplication::Activate() {
    if (OnActivate) RunEvent(OnActivate);
}

void TApplication::Terminate() {
    if (terminated_) return;
    // The flag ends the loops of this class, and the quit message wakes one that is asleep and
    // ends system loops such as a message box's. A second call posts nothing.
    terminated_ = true;
    PostQuitMessage(0);
}

// Returns false for WM_QUIT alone; the caller has then removed it from the queue and must post it
// again for the loops outside.
bool TApplication::processMessage(MSG& message) {
    if (message.message == WM_QUIT) {
        terminated_ = true;
        return false;
    }
    HWND active = GetActiveWindow();
    // Just keys go through IsDialogMessageW, which moves the focus on Tab and the arrows. When it
    // returns true it has already dispatched the message, and dispatching again would handle the
    // key twice.
    if (active && (message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST)) {
        auto* form = dynamic_cast<TForm*>(TWinControl::FromHandle(active));
        if (form && form->KeyboardNavigation && IsDialogMessageW(active, &message)) return true;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

void TApplication::idle() {
    // The range loop holds iterators into IdleHandlers, so a handler must not add or remove
    // entries while it runs.
    for (auto& handler : IdleHandlers) RunEvent(handler);
}

void TApplication::RunLoopUntil(const std::function<bool()>& done) {
    // Takes one message a pass, so done is asked after each of them. Once the queue is empty, the
    // idle handlers run and the thread sleeps.
    while (!terminated_ && !done()) {
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (!processMessage(message)) {
                PostQuitMessage(static_cast<int>(message.wParam));  // let outer loops end too
                return;
            }
            continue;
        }
        idle();
        // An idle handler may have met the condition. Without this second check the loop would
        // sleep until some unrelated message came.
        if (done()) return;
        waitForMessageOrHandle();
    }
}

// Sleeps until a message comes or a watched handle is signalled; the handle's handler
// runs then, as a message's would.
void TApplication::waitForMessageOrHandle() {
    const std::vector<HANDLE> handles = TWaitHandle::Handles();
    if (handles.empty()) {
        WaitMessage();
        return;
    }
    const DWORD count = static_cast<DWORD>(handles.size());
    // Up to 63 handles can be waited for; more make the call fail and end in the WAIT_FAILED
    // branch. MWMO_INPUTAVAILABLE also returns for input that was seen earlier but is still
    // queued, which would otherwise be slept through.
    const DWORD woken = MsgWaitForMultipleObjectsEx(count, handles.data(), INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    // With three handles, results 0 to 2 name the signalled one, while 3 means a message, which
    // the calling loop then fetches.
    if (woken < WAIT_OBJECT_0 + count) {
        TWaitHandle::Dispatch(handles[woken - WAIT_OBJECT_0]);
    } else if (woken == WAIT_FAILED) {
        // A handle closed while watched: the loop goes on with messages alone rather
        // than spinning.
        WaitMessage();
    }
}

void TApplication::Run() {
    // Terminate may have been called while the forms were being created; the main form is not
    // shown then.
    if (MainForm && !terminated_) MainForm->Show();
    RunLoopUntil([] { return false; });
    ReportPendingErrors();  // those of the last messages, which the loop left queued
}

// Empties the queue and returns without idling or sleeping, for long work that must let the
// windows respond. A quit message is posted again so that the surrounding loop ends too.
void TApplication::ProcessMessages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (!processMessage(message)) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
    }
}

// Removes forms from the back of the list, so a later form goes before the earlier ones it may
// refer to. Errors are reported at the end because the message loop may no longer be running.
void TApplication::DestroyForms() {
    while (!forms_.empty()) forms_.pop_back();
    MainForm = nullptr;
    ReportPendingErrors();
}

// ---- TScreen ----

void TScreen::SetCursor(TCursor cursor) {
    cursor_ = cursor;
    // ApplyCursor returns false for crDefault alone. The arrow then replaces the old cursor at
    // once, until the next WM_SETCURSOR picks the proper one.
    if (!ApplyCursor()) ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
}

// Tells whether it has set a cursor; false leaves the choice to the window under the pointer. The
// :: prefix reaches the Win32 function, which the member SetCursor would hide.
bool TScreen::ApplyCursor() const {
    switch (cursor_) {
    case crDefault: return false;
    case crNone: ::SetCursor(nullptr); return true;
    case crHourGlass: ::SetCursor(LoadCursorW(nullptr, IDC_WAIT)); return true;
    default: ::SetCursor(LoadCursorW(nullptr, IDC_ARROW)); return true;
    }
}

void ShowMessage(const std::string& text) {
    MessageBoxW(messageBoxOwner(), codepage::widen(text).c_str(), codepage::widen(Application.Title()).c_str(), MB_OK);
}
