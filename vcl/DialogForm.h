// The form of a dialog: what every dialog of the program does alike, in one place.
// Its controls take its font, Tab, the arrows and the labels' accelerators move the
// focus between them, and the control that had the focus has it again when the
// dialog is activated again.
#pragma once

#include "vcl/DialogDpi.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

class TDialogForm : public TForm {
public:
    TDialogForm();

    // The font of every control that has none of its own; set it before the windows
    // are made.
    TFont Font;
    // The control focused when the dialog is first activated; the first one in Tab
    // order when none is given.
    TWinControl* ActiveControl = nullptr;

    // Gives the control to the parent at a place given at 96 DPI.
    static void place(TWinControl& control, TWinControl& parent, int left, int top, int width, int height);

    // The dialog at the DPI of its monitor: places and fonts of the layout, scaled
    // when the windows are made (ScaleDpi) and whenever Windows says the DPI changed.
    DialogDpi Dpi;
    // Called once the dialog's windows exist, laid out at the system's DPI.
    void ScaleDpi();

protected:
    void WndProc(TMessage& message) override;

private:
    void moveFocus(TMessage& message);
    void restoreFocus();

    HWND focused_ = nullptr;  // the focused window when the dialog was last deactivated
};
