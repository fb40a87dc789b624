// Windowed controls of the class library: a C++ object per Win32 window, with the
// window's messages forwarded to one virtual member (WndProc).
#pragma once

#include "base/Colors.h"
#include "base/Types.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// One window message, as the handlers see it; Result is what the window returns.
struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

// The parameters a window is created with; a control adjusts them in CreateParams.
struct TCreateParams {
    std::wstring Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
    HWND WndParent = nullptr;
    const wchar_t* ClassName = L"";  // a system class, or empty for our own window class
};

using TShiftState = unsigned;  // MK_SHIFT, MK_CONTROL, ... as Windows reports them
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;

// Shift, Ctrl and Alt as the keyboard holds them for the message being handled.
TShiftState KeyboardShiftState();

// Events: plain callables set by the form that owns the control.
using TNotifyEvent = std::function<void()>;
using TKeyEvent = std::function<void(WORD& key, TShiftState shift)>;
using TMouseMoveEvent = std::function<void(TShiftState shift, int x, int y)>;

class TWinControl {
public:
    TWinControl();
    virtual ~TWinControl();
    TWinControl(const TWinControl&) = delete;
    TWinControl& operator=(const TWinControl&) = delete;

    // Creates the window from CreateParams, unless it exists, then its children's,
    // each after the siblings given before it: the Tab order is the order the
    // controls were given their parent, also when some window was made early.
    void CreateWindows();
    // The window. A control without one has its window made with its parent's, by
    // CreateWindows on the outermost control without a window.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    void DestroyHandle();

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width(); }
    int Height() const { return bounds_.Height(); }
    void SetLeft(int value) { SetBounds(value, Top(), Width(), Height()); }
    void SetTop(int value) { SetBounds(Left(), value, Width(), Height()); }
    void SetWidth(int value) { SetBounds(Left(), Top(), value, Height()); }
    void SetHeight(int value) { SetBounds(Left(), Top(), Width(), value); }
    virtual void SetBounds(int left, int top, int width, int height);
    TRect ClientRect();

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    TColor Color() const { return color_; }
    void SetColor(TColor color);

    std::string Hint;
    int Tag = 0;

    void Invalidate();
    void Refresh();

    TNotifyEvent OnClick;
    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TMouseMoveEvent OnMouseMove;

    // The control whose window this is, or nullptr.
    static TWinControl* FromHandle(HWND window);

protected:
    virtual void CreateParams(TCreateParams& params);
    // Every message of the window arrives here; the default handling ends in
    // DefaultHandler. Event handlers run inside RunEvent.
    virtual void WndProc(TMessage& message);
    void DefaultHandler(TMessage& message);
    // Called once the window exists, before its children's are made.
    virtual void CreateWnd() {}
    // WM_COMMAND, WM_NOTIFY or WM_CTLCOLOR* that this control sent to its parent,
    // handed back to it; true when the control answered it (message.Result). A
    // click (BN_CLICKED, STN_CLICKED) runs OnClick.
    virtual bool Notification(TMessage& message);
    // The one route of the notifications: a message of the kinds above that a child
    // control sent goes to the child's Notification; true when it was answered.
    bool ReflectNotification(TMessage& message);
    // The colour a window's background is filled with.
    COLORREF BackgroundColorRef() const;

    TRect bounds_{0, 0, 0, 0};
    std::vector<TWinControl*> children_;

private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) noexcept;
    void createHandle();
    void updateBoundsFromWindow();

    HWND handle_ = nullptr;
    WNDPROC systemProcedure_ = nullptr;  // for controls of a system class
    TWinControl* parent_ = nullptr;
    bool visible_ = true;
    bool enabled_ = true;
    std::string caption_;
    TColor color_ = clBtnFace;
    mutable HBRUSH backgroundBrush_ = nullptr;
    mutable TColor brushColor_ = 0;
    bool paintFailing_ = false;  // the last paint raised an error, which was reported
};

// The colour value of a TColor, system colours resolved.
COLORREF ColorToRGB(TColor color);
