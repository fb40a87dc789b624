// Where the settings dialog's modal dialogs appear.
#pragma once

#include "vcl/Forms.h"

// Centres the dialog on the application's main form (the settings dialog), or on
// the screen when there is none, keeping it on the screen's work area.
void CenterOnMainForm(TForm& dialog);
