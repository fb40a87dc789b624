// Forms, the application object and the screen: the top of our class library.
#pragma once

#include "picture/Graphics.h"
#include "vcl/Controls.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poScreenCenter };
enum TCloseAction { caNone, caHide, caFree };

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = IDOK;
constexpr TModalResult mrCancel = IDCANCEL;

// A control without a window of its own (a picture, a label), painted by its form
// into the form's pixels and given the mouse events over it in its own coordinates.
struct TGraphicChild {
    std::function<TRect()> BoundsRect;
    std::function<bool()> Visible;
    std::function<void(PixelBuffer& target, const TRect& clip)> Paint;  // client coordinates
    // Optional: the part of the target Paint covers with opaque pixels, which the
    // form then does not fill with its colour first.
    std::function<TRect(const PixelBuffer& target, const TRect& clip)> OpaqueArea;
    TMouseMoveEvent OnMouseMove;
};

// A form dies in two steps: BeforeDestruction runs OnDestroy and destroys the window
// while the whole derived form still exists, then the form is deleted. FormPtr, the
// owner of every form, does both; MakeForm creates one.
class TForm;
struct FormDeleter {
    void operator()(TForm* form) const noexcept;
};
template <typename Form>
using FormPtr = std::unique_ptr<Form, FormDeleter>;

template <typename Form, typename... Arguments>
FormPtr<Form> MakeForm(Arguments&&... arguments) {
    return FormPtr<Form>(new Form(std::forward<Arguments>(arguments)...));
}

class TForm : public TWinControl {
public:
    TForm();
    ~TForm() override;

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle style);
    TWindowState WindowState() const { return windowState_; }
    void SetWindowState(TWindowState state);
    TFormStyle FormStyle() const { return formStyle_; }
    void SetFormStyle(TFormStyle style);
    TPosition Position = poDesigned;
    void SetClientSize(int width, int height);

    // Events of the form, each run inside RunEvent.
    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;
    std::function<void(bool& canClose)> OnCloseQuery;
    std::function<void(TCloseAction& action)> OnClose;

    // Runs OnCreate: called once by the application after construction.
    void DoCreate();
    // Runs OnDestroy (when OnCreate ran) and destroys the window, once; FormDeleter
    // calls it before the derived form's members go.
    void BeforeDestruction() noexcept;
    // Asks to close: OnCloseQuery, then OnClose; the main form's close ends the loop.
    void Close();
    void Show();
    TModalResult ShowModal();
    TModalResult ModalResult = mrNone;

    // Tab, arrows and accelerators move between the form's controls (dialogs).
    bool KeyboardNavigation = false;

    void AddGraphicChild(TGraphicChild child);

    // Paints the whole client area into a pixel buffer (background, then the
    // graphic children in order), as the screen would show it.
    void PaintTo(PixelBuffer& target);

protected:
    void CreateParams(TCreateParams& params) override;
    void WndProc(TMessage& message) override;
    void CreateWnd() override;

private:
    void applyStyle();
    void paint();
    bool mouseMoveToGraphicChild(TMessage& message);

    TBorderStyle borderStyle_ = bsSizeable;
    TWindowState windowState_ = wsNormal;
    TFormStyle formStyle_ = fsNormal;
    bool modal_ = false;
    bool created_ = false;
    bool destroyed_ = false;
    std::vector<TGraphicChild> graphicChildren_;
    PixelBuffer backBuffer_;  // what the last paint drew, kept for the next one
};

class TApplication {
public:
    // The hidden top-level window that owns every form, created on first use.
    HWND Handle();
    void Initialize();

    std::string Title() const;
    void SetTitle(const std::string& title);
    std::string ExeName() const;

    // Creates a form; the first one created is the main form.
    template <typename Form, typename... Arguments>
    Form* CreateForm(Arguments&&... arguments) {
        FormPtr<Form> form = MakeForm<Form>(std::forward<Arguments>(arguments)...);
        Form* created = form.get();
        forms_.push_back(std::move(form));
        if (!MainForm) MainForm = created;
        created->DoCreate();
        return created;
    }
    TForm* MainForm = nullptr;

    // Shows the main form and runs the message loop until it closes.
    void Run();
    // Runs the loop until `done` holds (modal forms) or the application ends.
    void RunLoopUntil(const std::function<bool()>& done);
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // Shows an error's message in a message box captioned with the title.
    void ShowException(const std::string& message);

    TNotifyEvent OnActivate;
    // The status text of the hint under the mouse pointer, kept by the hint service
    // (vcl/Hints.h), which runs OnHint each time it changes.
    std::string Hint;
    TNotifyEvent OnHint;
    int HintHidePause = 2500;  // milliseconds a tooltip stays up
    // Runs each time the loop has emptied the queue (the hint service uses it).
    std::vector<std::function<void()>> IdleHandlers;

    // Called by forms when the application becomes active.
    void Activate();
    // Destroys every form in reverse order of creation (the end of the process).
    void DestroyForms();

private:
    bool processMessage(MSG& message);
    void waitForMessageOrHandle();
    void idle();

    HWND handle_ = nullptr;
    std::string title_;
    bool terminated_ = false;
    std::vector<FormPtr<TForm>> forms_;
};

extern TApplication Application;

enum TCursor { crDefault = 0, crNone = -1, crArrow = -2, crHourGlass = -11 };

class TScreen {
public:
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    int Width() const { return GetSystemMetrics(SM_CXSCREEN); }
    int Height() const { return GetSystemMetrics(SM_CYSCREEN); }
    // Applies the screen cursor to a window asking for one; false for crDefault.
    bool ApplyCursor() const;

private:
    TCursor cursor_ = crDefault;
};

extern TScreen Screen;

// Calls visit for each top-level window of this thread; an error it raises ends the
// enumeration and is raised again here, on our side of Win32.
void ForEachThreadWindow(const std::function<void(HWND)>& visit);
// The same for the child windows of a window, at any depth.
void ForEachChildWindow(HWND parent, const std::function<void(HWND)>& visit);

// A plain message box with an OK button and no icon, captioned with the title.
void ShowMessage(const std::string& text);
