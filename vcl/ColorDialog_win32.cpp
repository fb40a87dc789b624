#include "vcl/ColorDialog.h"

#include "vcl/Controls.h"
#include "vcl/Forms.h"

#include <commdlg.h>

bool TColorDialog::Execute() {
    CHOOSECOLORW choose{};
    choose.lStructSize = sizeof choose;
    HWND active = GetActiveWindow();
    choose.hwndOwner = active ? active : Application.Handle();
    choose.rgbResult = ColorToRGB(Color);
    choose.lpCustColors = customColors_;
    choose.Flags = CC_RGBINIT;
    if (Options & cdFullOpen) choose.Flags |= CC_FULLOPEN;
    if (Options & cdPreventFullOpen) choose.Flags |= CC_PREVENTFULLOPEN;
    if (!ChooseColorW(&choose)) return false;
    Color = static_cast<TColor>(choose.rgbResult);
    return true;
}
