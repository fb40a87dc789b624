// Waiting in a window test for the state it expects, by polling the message loop.
#pragma once

#include "vcl/Forms.h"

#include <windows.h>

#include <chrono>
#include <functional>

// Runs the loop until the condition holds or a generous deadline passes. The loop
// sleeps until a message comes: a timer message every tenth of a second keeps the
// deadline while the window has nothing to do.
inline bool loopUntil(const std::function<bool()>& condition, int seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const UINT_PTR waking = SetTimer(nullptr, 0, 100, nullptr);
    Application.RunLoopUntil([&] { return condition() || std::chrono::steady_clock::now() > end; });
    KillTimer(nullptr, waking);
    return condition();
}
