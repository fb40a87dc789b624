// Where the settings dialog's modal dialogs appear.
#pragma once

#include "vcl/Forms.h"

// Centres the dialog on the application's main form (the settings dialog), or on
// the primary screen when there is none, keeping it on the work area of the monitor
// the main form is on.
void CenterOnMainForm(TForm& dialog);
