// Dealing pictures to the monitors of a full-screen run: the order in which the
// monitors take them, the list positions each tick deals, and the swap that puts a
// portrait picture on a portrait monitor. Plain arithmetic, no windows.
#pragma once

#include "base/Types.h"

#include <optional>
#include <vector>

struct MonitorArea {
    TRect bounds;  // virtual-screen coordinates, physical pixels
    bool primary = false;
};

// The primary first, then the others from left to right, and top to bottom among
// monitors with the same left edge.
std::vector<MonitorArea> DealingOrder(std::vector<MonitorArea> monitors);

// The smallest rectangle holding every monitor: what a window covering them all spans.
TRect VirtualScreen(const std::vector<MonitorArea>& monitors);

// A monitor's rectangle in the client coordinates of a window covering `screen`.
TRect ClientArea(const TRect& monitor, const TRect& screen);

enum class Shape { Square, Portrait, Landscape };
Shape ShapeOf(int width, int height);

// The 1-based positions of a list of `count` paths that one tick deals to `monitors`
// monitors, starting at `position` and wrapping after the last path.
std::vector<int> DealPositions(int position, int count, int monitors);
// The position the next tick starts at.
int NextPosition(int position, int count, int monitors);

// Which of the pictures dealt in one tick each monitor shows: the result's entry m
// is the index of monitor m's picture. `pictures` has one entry per monitor, the
// shape of the picture dealt to it, or none when it keeps the picture it has (then
// it takes no part). Two monitors of different shapes whose pictures have each the
// other's shape swap them, taking the earliest such partner in dealing order;
// everything else stays where it was dealt.
std::vector<int> MatchShapes(const std::vector<Shape>& monitors, const std::vector<std::optional<Shape>>& pictures);
