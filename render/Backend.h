// What each way of drawing a window does: Direct3D 11, or the processor through GDI.
#pragma once

#include "render/Scene.h"

#include <memory>
#include <vector>

class PixelBuffer;

namespace render {

enum class BackendKind { Direct3D, Gdi };

enum class DrawResult {
    Shown,
    // The graphics device is gone (a driver update or reset): nothing was shown.
    Lost,
};

// Makes pictures ready for one backend: any thread may call it, also while the
// window's thread draws, and after the backend has gone (it then does nothing).
class Uploader {
public:
    virtual ~Uploader() = default;
    virtual void Upload(const Picture& picture) = 0;
};

// One window's drawing, used on the window's thread.
class Backend {
public:
    virtual ~Backend() = default;
    virtual BackendKind Kind() const = 0;
    // Null where pictures need no preparing (they are drawn from their pixels).
    virtual std::shared_ptr<Uploader> Uploads() const { return nullptr; }
    // Draws the scenes over a black window and shows them; a picture not prepared
    // yet is prepared first. `copy`, where given, receives the frame as drawn.
    virtual DrawResult Draw(const std::vector<Scene>& scenes, PixelBuffer* copy) = 0;
    // A Win32 event handle signalled when the display can take the next frame, or
    // null when there is none.
    virtual void* FrameWaitable() const { return nullptr; }
    // Whether the graphics card has drawn the frames shown, asked without waiting: a
    // frame given before would wait for them in the driver, on the window's thread.
    virtual bool FrameDrawn() { return true; }
    // Returns once the frames given have been drawn by the graphics card, sleeping
    // meanwhile (benchmarks: the frames' cost without a queue that fills).
    virtual void WaitUntilDrawn() {}
    // Lets go of everything it holds of the window and the device, in the order the
    // device needs; before the window is destroyed. Nothing is drawn afterwards.
    virtual void Release() = 0;
};

}  // namespace render
