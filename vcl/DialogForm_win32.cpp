#include "vcl/DialogForm.h"

TDialogForm::TDialogForm() { KeyboardNavigation = true; }

void TDialogForm::place(TWinControl& control, TWinControl& parent, int left, int top, int width, int height) {
    control.SetParent(&parent);
    // The edges are scaled, not the sizes: neighbours stay edge to edge, and a control
    // that ends at its parent's edge still does.
    const int scaledLeft = ScaleByDpi(left), scaledTop = ScaleByDpi(top);
    control.SetBounds(scaledLeft, scaledTop, ScaleByDpi(left + width) - scaledLeft,
                      ScaleByDpi(top + height) - scaledTop);
}

void TDialogForm::ScaleDpi() { Dpi.Attach(Handle(), SystemDpi()); }

void TDialogForm::WndProc(TMessage& message) {
    switch (message.Msg) {
    case WM_GETFONT: message.Result = reinterpret_cast<LRESULT>(Dpi.Font(Font.Handle())); return;
    case WM_DPICHANGED:
        Dpi.Scale(HIWORD(message.WParam), reinterpret_cast<const RECT*>(message.LParam));
        message.Result = 0;
        return;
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
