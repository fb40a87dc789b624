// The hint service: keeps Application.Hint equal to the status text of the hint of
// the control under the mouse pointer, or of its nearest enclosing control with a
// hint ("" when there is none), and runs Application.OnHint on each change. A hint
// with a tooltip part (text before "|") shows that part as a tooltip for
// Application.HintHidePause milliseconds.
//
// It updates whenever the application's loops run idle (modal forms included) and,
// for the loops of system dialogs and message boxes, from a thread timer.
#pragma once

#include <windows.h>

#include <string>

// Started by the first control of the class library that uses hints; idempotent.
void StartHintService();

// One update, as the idle loop runs it.
void UpdateHint();

// The tooltip text shown now, "" when none is (tests).
std::string ShownTooltip();

// The tooltip's window, whose text follows the DPI of the window it shows over.
HWND TooltipWindow();
