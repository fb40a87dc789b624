#include "config/DialogPlacement.h"

#include "config/DialogCentring.h"

void CenterOnMainForm(TForm& dialog) {
    RECT owner{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    HMONITOR monitor = MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY);
    if (Application.MainForm && Application.MainForm->HandleAllocated()) {
        HWND mainForm = Application.MainForm->Handle();
        GetWindowRect(mainForm, &owner);
        // The work area of the monitor the main form is on, not the primary's.
        monitor = MonitorFromWindow(mainForm, MONITOR_DEFAULTTONEAREST);
    }
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
    const RECT& work = info.rcWork;
    const int width = dialog.Width(), height = dialog.Height();
    const TPoint origin = dialogplacement::CentredOrigin(Rect(owner.left, owner.top, owner.right, owner.bottom), width,
                                                         height, Rect(work.left, work.top, work.right, work.bottom));
    dialog.Position = poDesigned;
    dialog.SetBounds(origin.X, origin.Y, width, height);
}
