/*
 * Turns a set of monitors and a place in a picture list into an assignment of pictures, keeping no
 * state between calls. The geometry functions order the monitors and convert their rectangles; the
 * position functions deal list entries one per monitor, with NextPosition continuing exactly where
 * DealPositions stopped. MatchShapes then permutes indexes only, so each dealt picture still
 * appears once.
 */
#include "show/Dealing.h"

#include <algorithm>
#include <numeric>

std::vector<MonitorArea> DealingOrder(std::vector<MonitorArea> monitors) {
    std::stable_sort(monitors.begin(), monitors.end(), [](const MonitorArea& a, const MonitorArea& b) {
        if (a.primary != b.primary) return a.primary;
        if (a.bounds.Left != b.bounds.Left) return a.bounds.Left < b.bounds.Left;
        return a.bounds.Top < b.bounds.Top;
    });
    return monitors;
}

TRect VirtualScreen(const std::vector<MonitorArea>& monitors) {
    if (monitors.empty()) return TRect{};
    // Starts from a real monitor, not an empty rectangle, which would pull the corner to 0,0 when
    // all monitors lie to one side of it.
    TRect screen = monitors.front().bounds;
    for (const MonitorArea& monitor : monitors) {
        screen.Left = std::min(screen.Left, monitor.bounds.Left);
        screen.Top = std::min(screen.Top, monitor.bounds.Top);
        screen.Right = std::max(screen.Right, monitor.bounds.Right);
        screen.Bottom = std::max(screen.Bottom, monitor.bounds.Bottom);
    }
    return screen;
}

TRect ClientArea(const TRect& monitor, const TRect& screen) {
    return Rect(monitor.Left - screen.Left, monitor.Top - screen.Top, monitor.Right - screen.Left,
                monitor.Bottom - screen.Top);
}

Shape ShapeOf(int width, int height) {
    if (width > height) return Shape::Landscape;
    if (height > width) return Shape::Portrait;
    return Shape::Square;
}

std::vector<int> DealPositions(int position, int count, int monitors) {
    std::vector<int> positions;
    if (count <= 0) return positions;
    for (int m = 0; m < monitors; ++m) {
        positions.push_back(position);
        // Positions are 1-based, so the remainder is taken before adding 1: with 3 paths, starting
        // at 2, four monitors get 2, 3, 1, 2.
        position = position % count + 1;
    }
    return positions;
}

int NextPosition(int position, int count, int monitors) {
    if (count <= 0) return position;
    // Same wrap in one step: from 2 with 3 paths and 4 monitors, (2 - 1 + 4) % 3 + 1 = 3, the path
    // after the last one dealt.
    return (position - 1 + monitors) % count + 1;
}

std::vector<int> MatchShapes(const std::vector<Shape>& monitors, const std::vector<std::optional<Shape>>& pictures) {
    const size_t count = std::min(monitors.size(), pictures.size());
    std::vector<int> order(monitors.size());
    std::iota(order.begin(), order.end(), 0);
    // A monitor whose picture has the other shape: a square on either side never does.
    auto mismatched = [&](size_t m) {
        return pictures[m] && monitors[m] != Shape::Square && *pictures[m] != Shape::Square &&
               *pictures[m] != monitors[m];
    };
    std::vector<bool> swapped(monitors.size(), false);
    for (size_t m = 0; m < count; ++m) {
        if (swapped[m] || !mismatched(m)) continue;
        for (size_t partner = m + 1; partner < count; ++partner) {
            // Neither side of a mismatch is square, so two mismatched monitors of different shapes
            // are sure to hold each other's shape.
            if (swapped[partner] || !mismatched(partner) || monitors[partner] == monitors[m]) continue;
            std::swap(order[m], order[partner]);
            swapped[m] = swapped[partner] = true;
            break;
        }
    }
    return order;
}
