#include "config/DialogPlacement.h"

#include <algorithm>

void CenterOnMainForm(TForm& dialog) {
    RECT owner{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (Application.MainForm && Application.MainForm->HandleAllocated())
        GetWindowRect(Application.MainForm->Handle(), &owner);
    RECT workArea{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &workArea, 0);
    const int width = dialog.Width(), height = dialog.Height();
    int left = owner.left + (owner.right - owner.left - width) / 2;
    int top = owner.top + (owner.bottom - owner.top - height) / 2;
    left = std::max<int>(workArea.left, std::min<int>(left, workArea.right - width));
    top = std::max<int>(workArea.top, std::min<int>(top, workArea.bottom - height));
    dialog.Position = poDesigned;
    dialog.SetBounds(left, top, width, height);
}
