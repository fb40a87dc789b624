// The GDI backend: the scenes drawn with the processor (render/Compositor.h) into a
// frame of the window's size, which goes to the window's device context.
#pragma once

#include "render/Backend.h"

#include <windows.h>

#include <memory>

namespace render {

std::unique_ptr<Backend> MakeGdiBackend(HWND window);

// A window's renderer with both backends: Direct3D unless `gdiOnly` or it cannot be
// had, GDI otherwise; with the device made early where one is given.
class Renderer;
class EarlyDevice;
std::unique_ptr<Renderer> MakeWindowRenderer(HWND window, bool gdiOnly, std::shared_ptr<EarlyDevice> early = nullptr);

}  // namespace render
