// The refresh period of the display a window is on, as Windows reports it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace render {

// Microseconds between two refreshes of the window's display: the compositor's rate,
// else its monitor's display mode, else 60 Hz.
int64_t DisplayRefreshMicroseconds(HWND window);

}  // namespace render
