// TColorDialog: the system's colour chooser.
#pragma once

#include "base/Colors.h"

enum TColorDialogOption : unsigned { cdFullOpen = 1, cdPreventFullOpen = 2 };

class TColorDialog {
public:
    // In: the colour first shown (a system colour as its current value). Out: the
    // plain RGB colour the user confirmed.
    TColor Color = clBlack;
    unsigned Options = 0;

    // Runs the chooser modally; true when the user confirmed a colour.
    bool Execute();

private:
    unsigned long customColors_[16] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF,
                                       0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
};
