/*
 * Collects two readings of the refresh rate, the compositor's fraction and the monitor's mode in
 * whole hertz, and leaves the choice between them to RefreshMicroseconds.
 */
#include "render/DisplayRefresh.h"

#include "render/FramePacer.h"

#include <dwmapi.h>

namespace render {

int64_t DisplayRefreshMicroseconds(HWND window) {
    DWM_TIMING_INFO timing{};
    timing.cbSize = sizeof timing;
    // Since Windows 8 the compositor's timing is asked of no window.
    uint32_t numerator = 0, denominator = 0;
    // On failure the fraction stays 0/0 and the display mode decides; 60000/1001 would give 16683
    // microseconds.
    if (SUCCEEDED(DwmGetCompositionTimingInfo(nullptr, &timing))) {
        numerator = timing.rateRefresh.uiNumerator;
        denominator = timing.rateRefresh.uiDenominator;
    }
    uint32_t hertz = 0;
    MONITORINFOEXW monitor{};
    // The size of the EX structure is what makes GetMonitorInfoW fill in szDevice.
    monitor.cbSize = sizeof monitor;
    DEVMODEW mode{};
    mode.dmSize = sizeof mode;
    if (GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor) &&
        EnumDisplaySettingsW(monitor.szDevice, ENUM_CURRENT_SETTINGS, &mode))
        hertz = mode.dmDisplayFrequency;
    return RefreshMicroseconds(numerator, denominator, hertz);
}

}  // namespace render
