#include "vcl/DialogForm.h"

TDialogForm::TDialogForm() { KeyboardNavigation = true; }

void TDialogForm::place(TWinControl& control, TWinControl& parent, int left, int top, int width, int height) {
    control.SetParent(&parent);
    control.SetBounds(ScaleByDpi(left), ScaleByDpi(top), ScaleByDpi(width), ScaleByDpi(height));
}

void TDialogForm::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_GETFONT: message.Result = reinterpret_cast<LRESULT>(Font.Handle()); return;
    case WM_NEXTDLGCTL: moveFocus(message); return;
    case WM_ACTIVATE:
        if (LOWORD(message.WParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(Handle(), focus)) focused_ = focus;
        }
        TForm::WndProc(message);
        if (LOWORD(message.WParam) != WA_INACTIVE && !HIWORD(message.WParam)) restoreFocus();
        return;
    default: break;
    }
    TForm::WndProc(message);
}

// A label's accelerator focuses the label, which asks for the next control: its
// FocusControl when it has one. Otherwise the control given, or the next or previous
// one in Tab order.
void TDialogForm::moveFocus(TMessage& message) {
    HWND focus = GetFocus();
    HWND target = message.LParam ? reinterpret_cast<HWND>(message.WParam)
                                 : GetNextDlgTabItem(Handle(), focus, message.WParam != 0);
    auto* label = dynamic_cast<TLabel*>(FromHandle(focus));
    if (!message.LParam && label && label->FocusControl) target = label->FocusControl->Handle();
    if (target) SetFocus(target);
    message.Result = 0;
}

void TDialogForm::restoreFocus() {
    HWND target = focused_ && IsWindow(focused_) && IsChild(Handle(), focused_) ? focused_ : nullptr;
    if (!target && ActiveControl) target = ActiveControl->Handle();
    if (!target) target = GetNextDlgTabItem(Handle(), nullptr, FALSE);
    if (target && IsWindowEnabled(target)) SetFocus(target);
}
