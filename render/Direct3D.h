// The Direct3D 11 backend: a hardware device of its own (feature level 11_0 or
// better, not a software adapter), one flip-model swap chain on the window, the
// pictures as textures with mipmaps sampled linearly, the cross-fade blended in a
// shader in whole numbers as the processor blends it.
#pragma once

#include "render/Backend.h"
#include "render/EarlyDevice.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace render {

// Ways for tests to make the device fail as a driver would.
struct Direct3DTestHooks {
    // The next this many device creations fail.
    std::atomic<int> failedCreations{0};
    // The adapter's vendor as reported instead of its own (0: its own).
    std::atomic<uint32_t> adapterVendor{0};
    // Counts the devices made, and the textures a frame had to make itself (of
    // pictures not uploaded before).
    std::atomic<int> devicesMade{0};
    std::atomic<int> texturesMadeByFrames{0};
    // While set, the card reports its frames not drawn yet, as one still busy would.
    std::atomic<bool> framesUndrawn{false};
    // The next this many presents report DXGI_ERROR_DEVICE_REMOVED.
    std::atomic<int> removedPresents{0};
    // The next this many flip-model swap chains cannot be made (Windows before 10).
    std::atomic<int> failedFlipSwapChains{0};
    // While set, uploads stop once they have the device, before they make the
    // texture, as one on a slow driver would; heldUploads counts those held.
    std::atomic<bool> holdUploads{false};
    std::atomic<int> heldUploads{0};
};
Direct3DTestHooks& Direct3DHooks();

// The vendor of Microsoft's software adapter (WARP, the basic render driver).
constexpr uint32_t kSoftwareAdapterVendor = 0x1414;

// Whether a flip-model swap chain has shown a frame in the window, after which GDI
// no longer reaches it.
bool FlipModelPresented(HWND window);

// Starts making a device on a thread of its own (render/EarlyDevice.h); `made` as
// EarlyDevice::Start's.
std::shared_ptr<EarlyDevice> StartDirect3DDevice(std::function<void()> made);

// Null when no hardware device can be made or the window takes no swap chain. With
// an early device, its device is used, and none other made when it could not be.
std::unique_ptr<Backend> MakeDirect3DBackend(HWND window, const std::shared_ptr<EarlyDevice>& early = nullptr);

}  // namespace render
